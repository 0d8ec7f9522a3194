#include "app/program.h"

#include "app/Osnovn_Unit.h"
#include "app/instance.h"
#include "app/questions.h"
#include "app/russian.h"
#include "app/screenfit.h"
#include "app/termination.h"
#include "app/widgetform.h"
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

namespace {

// Acts handed over by second starts, opened in the order they came, a batch
// at a time. Whatever a batch tells is one notice; requests that come
// meanwhile (while a question or that notice waits for the user) wait for
// the next batch instead of stacking a box on a box.
class HandOverDesk {
public:
    HandOverDesk(TAForm1 &window, InstanceServer &server) : m_window(window), m_server(server) {}
    // The start-up's own question and act come first.
    void hold() { m_busy = true; }
    void release()
    {
        m_busy = false;
        takeWaiting();
    }
    void takeWaiting();

private:
    TAForm1 &m_window;
    InstanceServer &m_server;
    bool m_busy = false;
};

void HandOverDesk::takeWaiting()
{
    if (m_busy)
        return;
    m_busy = true;
    auto &form = dynamic_cast<WidgetForm &>(m_window.form());
    for (QStringList batch = m_server.takeRequests(); !batch.isEmpty(); batch = m_server.takeRequests()) {
        m_window.showNormal();
        m_window.raise();
        m_window.activateWindow();
        QStringList told;
        bool warning = false;
        form.gatherNotices([&told, &warning](const QString &text, bool isWarning) {
            if (!told.contains(text))
                told << text;
            warning = warning || isWarning;
        });
        for (const QString &path : std::as_const(batch))
            if (!path.isEmpty())
                m_window.runCommand([this, &path] { m_window.OpenActFile(path); });
        form.gatherNotices({});
        if (!told.isEmpty())
            ShowNoticeBox(&m_window, told.join(QStringLiteral("\n\n")), warning);
    }
    m_busy = false;
}

} // namespace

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
        switch (HandToRunningCopy(request.ActPath)) {
        case HandOverOutcome::Taken:
            return 0;
        case HandOverOutcome::Busy:
            std::fputs("karvelon: запущенная программа занята переданными ранее актами и этот акт не приняла\n", stderr);
            return 1;
        case HandOverOutcome::Refused:
            std::fputs("karvelon: запущенная программа не приняла путь к акту\n", stderr);
            return 1;
        case HandOverOutcome::NoAnswer:
            break;
        }
        std::fputs("karvelon: запущенная программа не отвечает\n", stderr);
        return 1;
    }

    TAForm1 window;
    window.move(FittedWindowPlace(window.size(), window.screen()));
    InstanceServer server;
    HandOverDesk handedOver(window, server);
    handedOver.hold();
    QObject::connect(&server, &InstanceServer::requested, &window, [&handedOver] { handedOver.takeWaiting(); });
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
    QTimer::singleShot(0, &window, [&window, &handedOver, path = request.ActPath] {
        window.runCommand([&window] { window.OfferRecovery(); });
        if (!path.isEmpty())
            window.runCommand([&window, &path] { window.OpenActFile(path); });
        handedOver.release();
    });
    if (shown)
        shown(window);
    return QApplication::exec();
}

} // namespace kv
