#include "app/Osnovn_Unit.h"
#include "app/russian.h"
#include "app/testdriver.h"
#include "model/version.h"
#include "word/office.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>

#include <cstdio>
#include <csignal>

int main(int argc, char **argv)
{
    // Past a file-size limit (ulimit -f) the system would kill the program with
    // SIGXFSZ in the middle of a save, and the act on screen with it. Ignored,
    // the write fails with EFBIG instead: the save is reported as failed, the
    // old file stays whole and the act stays on screen.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(kv::ProgramTitle());
    // Ended by a signal, the program takes a LibreOffice that prints for it along.
    kv::word::EndProgramRunsOnSignals();
    // Qt's dialogs and key names in Russian, whatever the system's language.
    kv::InstallRussianTranslations(app);

    // One copy at a time: the lock lives as long as this process (a stale lock
    // left by a crash is taken over).
    QString lockDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (lockDir.isEmpty())
        lockDir = QDir::tempPath();
    QLockFile lock(lockDir + QStringLiteral("/karvelon-44273cyw9161zs370z100.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        // Said on stderr as well, for a start from a terminal or a script.
        std::fputs("karvelon: Программа уже запущена\n", stderr);
        std::fflush(stderr);
        QMessageBox box(QMessageBox::Information, QString(),
                        QStringLiteral("               Программа уже запущена               \r"), QMessageBox::Ok);
        kv::NameButtonsInRussian(box);
        box.exec();
        return 1;
    }

    kv::TAForm1 window;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    // Tests drive the program through its standard input; nobody else can.
    if (kv::TestDriver::Wanted())
        new kv::TestDriver(window);
    return QApplication::exec();
}
