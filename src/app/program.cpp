#include "app/program.h"

#include "app/Osnovn_Unit.h"
#include "app/instance.h"
#include "app/russian.h"
#include "app/screenfit.h"
#include "app/termination.h"
#include "model/version.h"
#include "word/office.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <csignal>

namespace kv {

int RunProgram(int argc, char **argv, const std::function<void(TAForm1 &)> &shown)
{
    // Past a file-size limit (ulimit -f) the system would kill the program with
    // SIGXFSZ in the middle of a save, and the act on screen with it. Ignored,
    // the write fails with EFBIG instead: the save is reported as failed, the
    // old file stays whole and the act stays on screen.
    std::signal(SIGXFSZ, SIG_IGN);
    // --help and --version are answered before the window system is asked for.
    const StartRequest request = ReadCommandLine(argc, argv);
    if (request.ExitCode)
        return *request.ExitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle());
    QApplication::setDesktopFileName(QStringLiteral("ru.karvelon.Karvelon"));
    // Ended by a signal, the program takes a LibreOffice that prints for it along.
    word::EndProgramRunsOnSignals();
    // Qt's dialogs and key names in Russian, whatever the system's language.
    InstallRussianTranslations(app);

    // One copy at a time: the lock lives as long as this process (a stale lock
    // left by a crash is taken over).
    QString lockDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (lockDir.isEmpty())
        lockDir = QDir::tempPath();
    QLockFile lock(lockDir + QStringLiteral("/karvelon-44273cyw9161zs370z100.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        // The running copy takes the act and comes forward; no second window.
        // Said on stderr as well, for a start from a terminal or a script.
        std::fputs("karvelon: Программа уже запущена\n", stderr);
        std::fflush(stderr);
        return HandToRunningCopy(request.ActPath) ? 0 : 1;
    }

    TAForm1 window;
    window.move(FittedWindowPlace(window.size(), window.screen()));
    InstanceServer server;
    QObject::connect(&server, &InstanceServer::requested, &window, [&window](const QString &path) {
        window.showNormal();
        window.raise();
        window.activateWindow();
        if (!path.isEmpty())
            window.runCommand([&window, path] { window.OpenActFile(path); });
    });
    server.listen();

    // SIGTERM and the end of the session keep the unsaved act for the next
    // start and end the program without a question; a run of LibreOffice or
    // the print system for a command is ended with it.
    TerminationWatch termination;
    QObject::connect(&termination, &TerminationWatch::terminationRequested, &window, [&window] {
        window.KeepForShutdown();
        word::EndProgramRunsNow();
        QCoreApplication::exit(0);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.KeepForShutdown(); });

    window.show();
    // First what a run that ended badly left, then the act the command line names.
    QTimer::singleShot(0, &window, [&window, path = request.ActPath] {
        window.runCommand([&window] { window.OfferRecovery(); });
        if (!path.isEmpty())
            window.runCommand([&window, &path] { window.OpenActFile(path); });
    });
    if (shown)
        shown(window);
    return QApplication::exec();
}

} // namespace kv
