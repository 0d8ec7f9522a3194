// The few widget kinds the form needs beyond Qt's own.
#pragma once

#include <QComboBox>
#include <QFileSystemWatcher>
#include <QListWidget>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>

class QToolButton;

namespace kv {

// Refuses characters that an act file (Windows-1251) cannot hold, so nothing
// typed is later turned into '?'.
class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// One entry field's validator: Windows-1251 characters, and what the field's
// rule allows as it is typed (length, digits, file-name characters). When the
// rule refuses a text, lastRefusal() says why, for the line edit's inputRejected.
class FieldValidator : public Cp1251Validator {
public:
    FieldValidator(QString control, QObject *parent);
    State validate(QString &input, int &pos) const override;
    QString lastRefusal() const { return m_refusal; }

private:
    QString m_control;
    mutable QString m_refusal;
};

// Editable combo box whose item list may be kept sorted, and whose item
// operations never touch the text shown (the rules rely on that). Typing never
// completes the text in place: the rules compare texts exactly, so what is typed
// is what is kept. A box whose items grow from use (offers) shows the matching
// items in a list below it; a box of a few fixed items offers nothing.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    ComboBox(bool sorted, bool offers, QWidget *parent);
    void addSortedItem(const QString &text);
    void clearItemsKeepText();

    // Whenever the drop-down list closes: chosen, or left with Esc or a click
    // elsewhere (the rules look the typed text up either way).
    void hidePopup() override;

signals:
    // The drop-down list closed (once per closing), or an item was taken.
    void closedUp();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // An offered item taken with the arrows and left with Tab is chosen as a
    // click on it is: the rules that fill the fields beside it run.
    void leaving();
    bool m_sorted;
    QString m_offered;
    // The list closed and its closing not yet told (a choice tells it first).
    bool m_closing = false;
};

// dd.mm.yyyy typed into fixed places, with a drop-down calendar.
class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent);
    // "" when no digit is filled in, else the text as shown ("05.03.2012", "5 .03.2012").
    QString text() const;
    void setText(const QString &text);
    // Opens the calendar (also Alt+Down): arrows and Enter pick a day, Escape keeps the date.
    void showCalendar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
};

// The fixed diagrams of the checklists: a switch, a track cross-section.
class Diagram : public QWidget {
public:
    enum class Kind { Switch, Track };
    Diagram(Kind kind, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind m_kind;
};

// The act files ("*.cod") of a folder, sorted by name, following the folder
// while the program runs: acts saved there by another program or another
// person appear, removed ones disappear.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent);
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    // Reads the folder again, keeping the current file when it is still there.
    void reread();
    // The act file an item stands for (its text may name the act's holder too).
    static QString FileNameOf(const QListWidgetItem *item);

Q_SIGNALS:
    // A double click or Enter on a file: its full path.
    void fileChosen(const QString &path);
    // Something in the folder changed (a file written, added or removed).
    void folderChanged();

private:
    QFileSystemWatcher *m_watcher;
    QString m_folder;
};

} // namespace kv
