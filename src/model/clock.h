// What the rules learn from outside: the date and time, and a place to show
// the progress of a long job. The window passes the system clock and its
// status bar, the command-line tool its --today and stderr, tests fixed ones.
#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still: tests, and the tool's --today.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    explicit FixedClock(QDate day) : m_at(day, QTime(12, 0)) {}
    QDateTime now() const override { return m_at; }
    void set(QDateTime at) { m_at = std::move(at); }

private:
    QDateTime m_at;
};

// Progress of a long job: begin with a caption, values 0..100, end.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void begin(const QString &caption) = 0;
    virtual void set(int value) = 0;
    virtual void end() = 0;
};

class NoProgress final : public Progress {
public:
    void begin(const QString &) override {}
    void set(int) override {}
    void end() override {}
};

} // namespace kv
