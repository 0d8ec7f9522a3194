// Driving the rules on the form without widgets: settings typed and ticked by
// name, and a drive that starts as the window starts (the settings read, the
// stored mode entered), runs the rules a user's clicks and drop-downs set off,
// and gives the window's commands without the window.
#pragma once

#include "dates.h"
#include "dispatch/analysiscommands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/entryundo.h"
#include "dispatch/livesession.h"
#include "dispatch/startup.h"
#include "entry/actcommands.h"
#include "entry/compose.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "tableform.h"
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

// The form, the session and the clock of one window, without the window: the
// same session object the window runs its commands on (with the recovery
// file and everything else that follows a change), started as the window
// starts, the rules a user's clicks and drop-downs set off run through it.
struct RuleDrive {
    kv::FixedClock clock;
    kv::TableForm form;
    kv::LiveSession live;
    kv::Session &session;
    // Long jobs' progress goes nowhere: no status bar.
    kv::NoProgress progress;

    // `recovery` answers the recovery question, if one is asked: "Да", "Нет"
    // (by default: a file an earlier drive of the test left is no question
    // here), or no answer (the session ended while it was asked).
    explicit RuleDrive(QDate today = QDate::currentDate(), std::optional<bool> recovery = false)
        : clock(today), live(form, clock), session(live.state())
    {
        form.onClick = [this](QStringView name) { live.run([&] { kv::OnClick(form, name); }); };
        form.onTextChanged = [this](QStringView name) { live.run([&] { kv::OnTextChanged(form, session, name); }); };
        live.start(QDateTime::currentDateTime());
        live.offerRecovery([this, recovery](const QString &question) {
            recoveryQuestion = question;
            return recovery;
        });
    }
    // The recovery question as it was asked, or empty.
    QString recoveryQuestion;
    RuleDrive(const RuleDrive &) = delete;
    RuleDrive &operator=(const RuleDrive &) = delete;

    // The drop-down of a combo box closed after a choice.
    void closeUp(QStringView name) { live.run([&] { kv::OnCloseUp(form, session, name); }); }

    // The window's commands, as its buttons, menus and file list run them.
    void DaleeClick() { dalee(); }
    void Soh_menClick() { live.save(); }
    void New_MenClick() { live.newAct(); }
    void DisprClick() { live.switchMode(); }
    void FileListBox1ListBoxDblClick(const QString &path) { live.openFromList(path); }
    void Otm_VvodClick() { live.undo(); }
    void Anal_KMOClick() { live.analyse(); }
    // Whether the window may close: nothing would be lost, or the user said so.
    bool FormCloseQuery() { return live.confirmDrop(); }

    // "Далее" as the window runs it in either mode (not during the preview).
    void dalee() { live.dalee(); }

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
