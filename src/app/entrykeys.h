// The entry form from the keyboard: arrows through the checklist groups, jumps
// between groups, to the place, the responsible, the header and the extra
// defect, the defect finder (Ctrl+F); keys that never reach a control the
// defect list covers, and the guide's keys acting through an open list of
// suggestions. Inspectors type acts from paper notes; without these a
// checklist box lies up to 88 Tabs away from "Место".
#pragma once

#include "form/form.h"
#include "analysis/usage.h"
#include "model/defects.h"

#include <QObject>
#include <QPointer>
#include <QStringView>

#include <functional>
#include <optional>

class QWidget;
class QKeyEvent;

namespace kv {

class DefectFinder;

class EntryKeys : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QWidget *(QStringView)> control;
        // Whether a program runs for a command (the form is not in use then).
        std::function<bool()> programRuns;
        // Shows the checklist the place calls for, at once.
        std::function<void()> chooseChecklist;
        // Runs a rule through the session, as the window runs one.
        std::function<void(const std::function<void()> &)> run;
        // A short message in the status bar.
        std::function<void(const QString &)> say;
    };
    // The keys work on the act's entry form while it is in use: the act mode,
    // no preview, no program running.
    EntryKeys(QWidget *window, Form &form, const Session &session, Hooks hooks);
    ~EntryKeys() override;

    // The checklist shown now (GroupBox_Str or GroupBox_Put), or nullptr.
    QWidget *visibleChecklist() const;
    // The groups of the visible checklist in reading order; the checklist's own
    // loose controls (gauge, level) count as one group after the others.
    QList<QWidget *> groups() const;
    // The controls of a group the focus can rest on, in reading order (the
    // order Tab takes too).
    QList<QWidget *> stops(QWidget *group) const;

    DefectFinder *finder() const { return m_finder; }
    void openFinder();
    // The acts folder changed: what the division writes most is counted
    // again at the next Ctrl+F, not at every one.
    void forgetUsage() { m_usage.reset(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QWidget *target, QKeyEvent *key);
    bool popupKey(QWidget *popup, QKeyEvent *key);
    bool guideKey(const QKeyEvent *key) const;
    bool covered(QWidget *w) const;
    void passCovered(QWidget *w, Qt::FocusReason reason);
    // The control of the form (check box, edit, combo box) that holds a widget.
    QWidget *formControl(QWidget *w) const;
    QWidget *groupOf(QWidget *control) const;
    void focusControl(QWidget *control);
    bool moveInGroup(QWidget *from, int key);
    void jumpGroup(QWidget *from, bool forward);
    void atEnd(const QString &why);
    bool actShown() const;
    void chooseChecklist();

    QWidget *m_window;
    std::optional<LearnedUsage> m_usage;
    Form &m_form;
    const Session &m_session;
    Hooks m_hooks;
    DefectFinder *m_finder = nullptr;
    // A click outside an open list of suggestions: the field clicked gets the focus.
    QPointer<QWidget> m_clickedAway;
    bool m_passing = false;
};

} // namespace kv
