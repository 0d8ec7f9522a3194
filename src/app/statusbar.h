// The window's status bar: a message or the defect count, the division's
// line, the clock, the gauge of a long job, and «Отменить» while LibreOffice
// or the print system runs for a command.
#pragma once

#include "model/clock.h"
#include "word/waiter.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;

namespace kv {

class Controls;

// While a program runs for a command, everything of the window but the
// status bar is disabled, so that no command starts again; what was disabled
// already stays so afterwards, and the focus goes back where it was.
class ProgramWait {
public:
    void begin(const QList<QWidget *> &parts, const QWidget *except);
    void end();

private:
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focus;
};

class StatusBar : public QWidget, public Progress {
    Q_OBJECT
public:
    // How long a message stays, in seconds of the window's clock.
    static constexpr int HoldSeconds = 5;

    // Lies along the bottom of the window's client area.
    StatusBar(const Clock &clock, QWidget *client);
    // Its panels by name: StatusBar1, StatusPanel1..3, Gauge1, CancelRun.
    void addTo(Controls &controls);

    // A short message in the first panel, for HoldSeconds or until the next
    // message or endMessage.
    void showMessage(const QString &text);
    QString message() const { return m_message; }
    void endMessage() { m_message.clear(); }
    // A text in the first panel that is no message: the next tick replaces it.
    void showText(const QString &text);
    // The clock's tick: the time, and the defect count once the message has
    // had its time (a clock set back ends it too). While a program runs its
    // message stays.
    void tick(std::size_t defects, bool programRuns);

    // While a program runs for a command: `parts` disabled (ProgramWait),
    // the caption shown and «Отменить» offered, until endWaiting.
    void beginWaiting(const QString &caption, const QList<QWidget *> &parts);

    // The road archive's line (ArchiveSyncStatus) in the second panel's
    // right half; none: the panel is whole again.
    void showArchive(const QString &text);
    QString archiveLine() const;

    void endWaiting();

    // The gauge of a long job, beside a narrowed first panel, repainted at
    // once while the job keeps the thread.
    void begin(const QString &caption) override;
    void set(int value) override;
    void end() override;

signals:
    void cancelRequested();

private:
    void widenForMessage(bool on);
    void layoutPanels();

    const Clock &m_clock;
    QLabel *m_panel1;
    QProgressBar *m_gauge;
    QLabel *m_contact;
    QLabel *m_archive;
    QLabel *m_panel3;
    QToolButton *m_cancel;
    QString m_message;
    QDateTime m_since;
    ProgramWait m_wait;
};


// LibreOffice and the print system are waited for in an event loop; what the
// user sees of a job is the window's.
class WindowWaiter : public word::EventLoopWaiter {
public:
    WindowWaiter(std::function<void(Operation)> started, std::function<void()> ended)
        : m_started(std::move(started)), m_ended(std::move(ended))
    {
    }

protected:
    void JobStarted(Operation what) override { m_started(what); }
    void JobEnded() override { m_ended(); }

private:
    std::function<void(Operation)> m_started;
    std::function<void()> m_ended;
};

} // namespace kv
