#include "word/waiter.h"

#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace kv::word {

WaitEnd BlockingWaiter::WaitForFinished(QProcess &process, int timeoutMs)
{
    // waitForFinished says false for a process that has finished already.
    if (process.state() == QProcess::NotRunning)
        return WaitEnd::Finished;
    return process.waitForFinished(timeoutMs) ? WaitEnd::Finished : WaitEnd::TimedOut;
}

void BlockingWaiter::Pause(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

EventLoopWaiter::~EventLoopWaiter() = default;

void EventLoopWaiter::Begin(Operation what)
{
    if (m_depth++ > 0)
        return;
    m_cancelled = false;
    JobStarted(what);
}

void EventLoopWaiter::End()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    JobEnded();
}

WaitEnd EventLoopWaiter::WaitForFinished(QProcess &process, int timeoutMs)
{
    if (m_cancelled)
        return WaitEnd::Cancelled;
    // The process reports its end through the event loop, so an end that came
    // before exec() is not lost: it is delivered inside it.
    if (process.state() == QProcess::NotRunning)
        return WaitEnd::Finished;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(int(WaitEnd::TimedOut)); });
    QObject::connect(&process, &QProcess::finished, &loop, [&loop] { loop.exit(int(WaitEnd::Finished)); });
    deadline.start(timeoutMs);
    QEventLoop *outer = m_loop;
    m_loop = &loop;
    const int end = loop.exec();
    m_loop = outer;
    return static_cast<WaitEnd>(end);
}

void EventLoopWaiter::Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void EventLoopWaiter::Cancel()
{
    if (m_depth == 0)
        return;
    m_cancelled = true;
    if (m_loop)
        m_loop->exit(int(WaitEnd::Cancelled));
}

} // namespace kv::word
