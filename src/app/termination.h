// SIGTERM and SIGHUP (what a session manager or `kill` sends) reach the event
// loop as a Qt signal instead of ending the program at once, so the unsaved
// act can be kept first.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kv {

class TerminationWatch : public QObject {
    Q_OBJECT
public:
    // Replaces the handlers of SIGTERM and SIGHUP (a signal that is ignored stays ignored).
    explicit TerminationWatch(QObject *parent = nullptr);
    ~TerminationWatch() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kv
