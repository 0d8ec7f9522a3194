// The defect finder (Ctrl+F): a small pop-up over the checklist that lists
// every defect of the visible checklist as "group — caption" and narrows the
// list by the words typed, so a box anywhere on the sheet is a few letters away.
#pragma once

#include <QFrame>
#include <QPointer>

class QLineEdit;
class QListWidget;

namespace kv {

class DefectFinder : public QFrame {
    Q_OBJECT
public:
    explicit DefectFinder(QWidget *parent);

    // Lists the controls offered (those of that checklist that give or shape
    // a defect, as the table of defect kinds names them) in the order the sheet
    // reads, and takes the focus; Escape or a click elsewhere gives it back to
    // `returnTo`. A control that is disabled now, or is no box or field, is left out.
    void open(QWidget *checklist, const QList<QWidget *> &offered, QWidget *returnTo);
    // Hides the finder with nothing changed.
    void cancel();

    // Lower case, Ё as Е: what the typed words and the entries are compared in.
    static QString Folded(const QString &text);
    // "group — caption" of a check box, radio box or value field of a checklist.
    static QString EntryText(QWidget *control);

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    // The texts of the entries shown now, in order.
    QStringList shownTexts() const;
    // The control of the entry Enter would take now, or nullptr.
    QWidget *currentControl() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refilter();
    void choose();
    void close(QWidget *focus);

    QLineEdit *m_filter;
    QListWidget *m_list;
    QPointer<QWidget> m_returnTo;
    bool m_closing = false;
};

} // namespace kv
