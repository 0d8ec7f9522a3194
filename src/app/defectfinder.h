// The defect finder (Ctrl+F): a small pop-up over the checklist where the
// defects of the place are typed as words, each list line the sentence the
// defect will produce, what the division writes most first. Enter takes the
// first line (with a value typed in the same line: «корнях ур 6») and the
// finder waits for the place's next defect; Enter on an empty line is "Далее".
#pragma once

#include "entry/defectsearch.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace kv {

class DefectFinder : public QFrame {
    Q_OBJECT
public:
    struct Hooks {
        // A rule run through the session, as the window runs one.
        std::function<void(const std::function<void()> &)> run;
        // Any named control of the window.
        std::function<QWidget *(QStringView)> control;
    };
    DefectFinder(QWidget *parent, Form &form, const Session &session, Hooks hooks);

    // Offers the entries over the checklist and takes the focus. Escape gives
    // it back to `returnTo`, Tab to `tabTo` (a place on the checklist), and so
    // does a click elsewhere.
    void open(QWidget *checklist, std::vector<FinderEntry> entries, QWidget *returnTo, QWidget *tabTo);
    // Hides the finder with nothing changed.
    void cancel();

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    QLabel *hint() const { return m_hint; }
    // Each line holds the name of the box or field it ticks (empty: the extra defect's drop-down).
    static constexpr int ControlRole = Qt::UserRole + 3;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refilter();
    void choose();
    void close(QWidget *focus);
    void say(const QString &text);
    // What the first line's value is not, when its reading would hardly read so; empty otherwise.
    QString implausible(const std::vector<FoundEntry> &found) const;

    Form &m_form;
    const Session &m_session;
    Hooks m_hooks;
    QLineEdit *m_filter;
    QListWidget *m_list;
    QLabel *m_hint;
    std::vector<FinderEntry> m_entries;
    QPointer<QWidget> m_returnTo, m_tabTo;
    bool m_closing = false;
};

} // namespace kv
