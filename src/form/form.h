// The entry form as the logic sees it: controls reached by name only. The
// window implements it over its real widgets; the rules of the form and the
// composition of defects are written against this interface.
#pragma once

#include <QString>
#include <QStringView>

namespace kv {

// The answers to "Сохранить данные до закрытия?".
enum class SaveAnswer { Save, Drop, Cancel };
// The answers when a new act would be saved over an existing act file.
enum class ExistingActAnswer { Append, AppendWithNewHeader, Replace, Cancel };
// The answers when the act's file changed on disk since it was read here.
enum class SaveConflictAnswer { Merge, SaveCopy, Cancel };

class Form {
public:
    virtual ~Form() = default;

    // Caption of a label, check box, radio box, group box or button.
    virtual QString caption(QStringView name) const = 0;
    virtual void setCaption(QStringView name, const QString &caption) = 0;

    // Text of an edit, combo box or date edit (an empty date edit reads "").
    // Setting a combo box's text to a different text raises its change event
    // as typing does; setting the same text raises nothing.
    virtual QString text(QStringView name) const = 0;
    virtual void setText(QStringView name, const QString &text) = 0;

    // Setting the flag runs the control's click rule as a user's click does:
    // for a check box always, for a radio box only when it becomes ticked.
    virtual bool ticked(QStringView name) const = 0;
    virtual void setTicked(QStringView name, bool on) = 0;

    virtual bool enabled(QStringView name) const = 0;
    virtual void setEnabled(QStringView name, bool on) = 0;

    // Group boxes and panels.
    virtual bool visible(QStringView name) const = 0;
    virtual void setVisible(QStringView name, bool on) = 0;

    virtual void setFocus(QStringView name) = 0;
    // Puts the focus into an edit and selects `length` characters from `start`
    // (what the user is to correct).
    virtual void selectText(QStringView name, int start, int length) = 0;

    // Combo box items; a sorted combo box keeps them in alphabetical order.
    virtual int itemCount(QStringView name) const = 0;
    virtual QString item(QStringView name, int index) const = 0;
    virtual void addItem(QStringView name, const QString &text) = 0;
    virtual void clearItems(QStringView name) = 0;

    // The whole number of a spin edit.
    virtual int spinValue(QStringView name) const = 0;
    virtual void setSpinValue(QStringView name, int value) = 0;

    // The one way the program tells the user something: a modal message titled
    // "Внимание" with a warning or an information beep.
    virtual void showNotice(const QString &text, bool warning) = 0;

    // The system's beep alone, e.g. when the settings have been written.
    virtual void beep() = 0;

    // A short message that needs no answer (the status bar): it stays a few
    // seconds, or until the next message or the next defect entered.
    virtual void showStatus(const QString &text) = 0;

    // The close question, asked before defects that are on no disk would be
    // dropped (closing, opening another act, switching the mode).
    virtual SaveAnswer askSaveFirst() = 0;

    // Asked before a new act is saved under the name of an existing act file
    // (fileName without folder): add to that act, replace it, or keep both as
    // they are. headerNote is empty when both headers agree; otherwise it says
    // which header each way of adding keeps, and AppendWithNewHeader is offered.
    virtual ExistingActAnswer askExistingAct(const QString &fileName, const QString &headerNote) = 0;

    // Asked when a save finds the act's file changed (or gone, `gone`) since
    // it was read here: merge the file's changes with these, save these as a
    // copy beside it, or save nothing.
    virtual SaveConflictAnswer askSaveConflict(const QString &fileName, bool gone) = 0;

    // Asked when the act is held open by a program on another computer
    // (holder: «Иванов@PC-3 с 09:41»): whether to take it over. No: the act
    // opens read-only.
    virtual bool askTakeOverLock(const QString &fileName, const QString &holder) = 0;
};

} // namespace kv
