/*
 * SIGTERM and SIGHUP are carried into the Qt event loop through a Unix socket pair. The handler
 * writes one byte to one end, and a QSocketNotifier on the other end reads it and emits
 * terminationRequested. The constructor installs the handler unless a signal is ignored. The
 * destructor puts back the default only where this handler is still set, then closes the pair. The
 * pair is file-wide state, so the handler can reach it without any object.
 */
#include "app/termination.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {

namespace {

// -1 marks that no pair is open; the destructor checks it before closing.
int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe the event loop watches.
extern "C" void WakeEventLoop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

TerminationWatch::TerminationWatch(QObject *parent) : QObject(parent)
{
    // If this fails, there is no notifier and the signals keep their previous handlers.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // The byte is drained so the notifier does not fire again for the same signal.
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &byte, 1);
        Q_EMIT terminationRequested();
    });
    for (const int sig : {SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal already ignored, as under nohup, is left ignored.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act {};
        act.sa_handler = WakeEventLoop;
        ::sigemptyset(&act.sa_mask);
        // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
        // EINTR.
        act.sa_flags = SA_RESTART;
        ::sigaction(sig, &act, nullptr);
    }
}

TerminationWatch::~TerminationWatch()
{
    for (const int sig : {SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // The default is restored only if the handler is still WakeEventLoop, so a handler
        // installed later is kept.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == WakeEventLoop)
            ::signal(sig, SIG_DFL);
    }
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

} // namespace kv
