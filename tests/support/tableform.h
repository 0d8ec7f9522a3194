// The form without widgets: every control of the control table and every
// command of the command table as plain state, reached by name as the window's
// are. Rules run on it as they run on the window; what they ask is answered
// from queues filled beforehand, and what they tell is recorded, so the rules
// can be driven and read without a screen (tests, the tool).
#pragma once

#include "form/form.h"
#include "form/formtable.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace kv {

class TableForm : public Form {
public:
    // Every control and command in its starting state: captions, texts and
    // items, ticks, enabled and visible flags as the tables give them.
    TableForm();

    // What a user's action sets off in the window, for whoever runs the rules
    // on this form: a tick set through setTicked (check boxes always, radio
    // boxes when they become ticked) and a combo box's text changed through
    // setText. Unset, nothing runs.
    std::function<void(QStringView name)> onClick;
    std::function<void(QStringView name)> onTextChanged;

    // Whether the tables hold that name.
    static bool Knows(QStringView name);

    // Form. A name in neither table, or a call the control's kind has not
    // (the text of a label, the items of an edit), throws std::runtime_error,
    // so a misspelt name fails the rule that uses it (the window asserts).
    QString caption(QStringView name) const override;
    void setCaption(QStringView name, const QString &caption) override;
    QString text(QStringView name) const override;
    void setText(QStringView name, const QString &text) override;
    bool ticked(QStringView name) const override;
    void setTicked(QStringView name, bool on) override;
    bool enabled(QStringView name) const override;
    void setEnabled(QStringView name, bool on) override;
    bool visible(QStringView name) const override;
    void setVisible(QStringView name, bool on) override;
    void setFocus(QStringView name) override;
    void selectText(QStringView name, int start, int length) override;
    int itemCount(QStringView name) const override;
    QString item(QStringView name, int index) const override;
    void addItem(QStringView name, const QString &text) override;
    void clearItems(QStringView name) override;
    int spinValue(QStringView name) const override;
    void setSpinValue(QStringView name, int value) override;
    void showNotice(const QString &text, bool warning) override;
    void beep() override;
    void showStatus(const QString &text) override;
    SaveAnswer askSaveFirst() override;
    ExistingActAnswer askExistingAct(const QString &fileName, const QString &headerNote) override;
    SaveConflictAnswer askSaveConflict(const QString &fileName, bool gone) override;
    bool askTakeOverLock(const QString &fileName, const QString &holder) override;

    // The answers to the questions, taken in order. A question asked with no
    // answer queued throws: an unexpected question is a fault to see.
    std::deque<SaveAnswer> saveFirstAnswers;
    std::deque<ExistingActAnswer> existingActAnswers;
    std::deque<SaveConflictAnswer> saveConflictAnswers;
    std::deque<bool> takeOverLockAnswers;

    // What was told and asked, in order.
    struct Notice {
        QString text;
        bool warning;
        friend bool operator==(const Notice &, const Notice &) = default;
    };
    QList<Notice> notices;
    QStringList statuses;
    // Every question as "askSaveFirst", "askExistingAct ПД-1.cod|note",
    // "askSaveConflict ПД-1.cod gone" or "askTakeOverLock ПД-1.cod|holder".
    QStringList questions;
    // The beeps alone (beep()); notices and questions beep in the window too.
    int beeps = 0;
    // The notices' texts alone.
    QStringList noticeTexts() const;

    // Where setFocus or selectText put the focus, and what selectText selected.
    QString focus() const { return m_focus; }
    int selectionStart() const { return m_selStart; }
    int selectionLength() const { return m_selLength; }

    // Every name a call reached since the form was made.
    const QSet<QString> &namesUsed() const { return m_used; }

private:
    struct Entry {
        QString name;
        bool isCommand = false;
        ControlKind control{};
        CommandKind command{};
        QString parent;
        QString caption;
        QString text;
        QStringList items;
        int spin = 0;
        bool ticked = false;
        bool enabled = true;
        bool visible = true;
    };
    Entry &at(QStringView name, const char *what);
    const Entry &at(QStringView name, const char *what) const;
    // The kinds that take a text (edits, combo boxes, date edits).
    static bool TakesText(const Entry &e);
    static bool IsCombo(const Entry &e);
    static bool HasCaption(const Entry &e);
    static bool IsTick(const Entry &e);

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    QString m_focus;
    int m_selStart = 0;
    int m_selLength = 0;
    mutable QSet<QString> m_used;
};

} // namespace kv
