// How the runs of outside programs (LibreOffice, the print system) are waited
// for. The command-line tool simply blocks. The window must not: it waits in
// an event loop, so it stays painted, its clock ticks and the user can cancel.
#pragma once

#include "model/failure.h"

#include <cstdint>

class QEventLoop;
class QProcess;

namespace kv::word {

enum class WaitEnd : std::uint8_t { Finished, TimedOut, Cancelled };

class Waiter {
public:
    virtual ~Waiter() = default;
    // A job of one or more program runs for `what` begins and ends; in
    // between the user may cancel it. Jobs may nest: only the outermost counts.
    virtual void Begin(Operation what) = 0;
    virtual void End() = 0;
    // Until the process has finished, timeoutMs have passed, or the job is cancelled.
    virtual WaitEnd WaitForFinished(QProcess &process, int timeoutMs) = 0;
    // A short pause while a stopped program's processes go away.
    virtual void Pause(int ms) = 0;
};

// Blocks the calling thread; nothing cancels. The command-line tool's.
class BlockingWaiter final : public Waiter {
public:
    void Begin(Operation) override {}
    void End() override {}
    WaitEnd WaitForFinished(QProcess &process, int timeoutMs) override;
    void Pause(int ms) override;
};

// Waits in a local event loop of the calling thread: timers, painting and
// input go on meanwhile. The caller keeps its own commands from starting
// again while Waiting() (the window disables its form).
class EventLoopWaiter : public Waiter {
public:
    ~EventLoopWaiter() override;
    void Begin(Operation what) final;
    void End() final;
    WaitEnd WaitForFinished(QProcess &process, int timeoutMs) final;
    void Pause(int ms) final;

    // Ends the wait of the current job, and every later wait of it, with
    // Cancelled. Nothing when no job runs.
    void Cancel();
    bool Waiting() const { return m_depth > 0; }
    bool Cancelled() const { return m_cancelled; }

protected:
    // The outermost job began or ended: what the user sees of it.
    virtual void JobStarted(Operation what) { (void)what; }
    virtual void JobEnded() {}

private:
    int m_depth = 0;
    bool m_cancelled = false;
    QEventLoop *m_loop = nullptr;
};

// A job begun on construction and ended on destruction.
class WaitScope {
public:
    WaitScope(Waiter &waiter, Operation what) : m_waiter(waiter) { m_waiter.Begin(what); }
    ~WaitScope() { m_waiter.End(); }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    Waiter &m_waiter;
};

} // namespace kv::word
