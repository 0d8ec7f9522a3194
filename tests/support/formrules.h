// Driving the rules on the form without widgets: settings typed and ticked by
// name, and a drive that starts as the window starts (the settings read, the
// stored mode entered), runs the rules a user's clicks and drop-downs set off,
// and gives the window's commands without the window.
#pragma once

#include "dates.h"
#include "dispatch/analysiscommands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/entryundo.h"
#include "dispatch/startup.h"
#include "entry/actcommands.h"
#include "entry/compose.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "form/tableform.h"
#include "model/clock.h"
#include "model/dates.h"

#include <QStringList>
#include <QtTest>

namespace kvtest {

// "Name=text" sets a text, "Name" ticks, "!Name" unticks.
inline void Apply(kv::Form &f, const QStringList &settings)
{
    for (const QString &s : settings) {
        const qsizetype eq = s.indexOf(u'=');
        if (eq >= 0)
            f.setText(s.left(eq), s.mid(eq + 1));
        else if (s.startsWith(u'!'))
            f.setTicked(s.mid(1), false);
        else
            f.setTicked(s, true);
    }
}

// The form, the session and the clock of one window, without the window: what
// it does at start-up and on "Далее", and the rules its controls run.
struct RuleDrive {
    kv::FixedClock clock;
    kv::TableForm form;
    kv::Session session;
    kv::EntryHistory entries;
    // Long jobs' progress goes nowhere: no status bar.
    kv::NoProgress progress;

    explicit RuleDrive(QDate today = QDate::currentDate()) : clock(today)
    {
        form.onClick = [this](QStringView name) { kv::OnClick(form, name); };
        form.onTextChanged = [this](QStringView name) { kv::OnTextChanged(form, session, name); };
        session.LockClock = &clock;
        kv::StartProgram(form, session, today, QDateTime::currentDateTime());
    }
    ~RuleDrive() { kv::ReleaseAct(session); }
    RuleDrive(const RuleDrive &) = delete;
    RuleDrive &operator=(const RuleDrive &) = delete;

    // The drop-down of a combo box closed after a choice.
    void closeUp(QStringView name) { kv::OnCloseUp(form, session, name); }

    // The window's commands, as its buttons, menus and file list run them,
    // without what only the window does (its list, title and status bar).
    void DaleeClick() { dalee(); }
    void Soh_menClick() { kv::SaveState(form, session, false); }
    void New_MenClick() { kv::NewAct(form, session); }
    void DisprClick() { kv::SwitchModeCommand(form, session, clock.today()); }
    void FileListBox1ListBoxDblClick(const QString &path)
    {
        kv::OpenActFromList(form, session, path, clock.today());
    }
    void Otm_VvodClick() { kv::UndoCommand(form, session, clock.today(), entries); }
    void Anal_KMOClick() { kv::Anal_KMOClick(form, session, clock.today()); }
    // Whether the window may close: nothing would be lost, or the user said so.
    bool FormCloseQuery() { return kv::ConfirmDropUnsaved(form, session); }

    // "Далее" as the window runs it in either mode (not during the preview).
    void dalee() { kv::DaleeCommand(form, session, clock.today(), entries); }

    // The window's clock tick: the checklist follows the place in the act mode.
    void tick()
    {
        if (session.State.ProgramMode == kv::ActMode)
            kv::ChooseChecklist(form);
    }
};

// What the form told, read as the tests of the window read its notice boxes.
struct Told {
    kv::TableForm &form;
    QStringList texts() const { return form.noticeTexts(); }
    QString last() const { return form.notices.isEmpty() ? QString() : form.notices.last().text; }
    void clear() { form.notices.clear(); }
};

} // namespace kvtest
