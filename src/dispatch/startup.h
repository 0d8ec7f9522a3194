// What the program does as it starts, and the repeat marks of the act being
// entered, whose index lives as long as the acts on disk stay as they were.
#pragma once

#include "analysis/repeats.h"
#include "entry/recovery.h"
#include "form/form.h"
#include "model/defects.h"
#include "model/storage.h"

#include <QDate>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

// Start-up, before the first frame: the phrase catalogue, a fresh state,
// today's date and the track master in the header, the temporary files of
// saves killed midway (older than `realNow` by a few seconds, measured by the
// real time, not the clock the act's dates come from), the settings, and the
// mode they keep. Returns the acts folder, or why there is none (said to the
// user at once).
PathResult StartProgram(Form &form, Session &s, const QDate &today, const QDateTime &realNow);

// "Да" to the recovery question: the kept act back on screen, still unsaved,
// in the mode it was entered in.
void RestoreInMode(Form &form, Session &s, const Recovery &kept, const QDate &today);

// After a run that did not end cleanly: the recovery file's question, through
// `ask`. "Да" restores the act in its mode, "Нет" removes the file, and no
// answer (the session ended while it was asked) keeps the file for the next
// start. A file that cannot be read whole is never removed: it is kept aside
// and the user told, and what could be read of it is offered as above.
struct RecoveryOffer {
    bool Restored = false;
    // The recovery file is this run's to write and remove from now on; false
    // while it still holds work nobody answered for.
    bool Settled = true;
};
RecoveryOffer OfferRecovery(Form &form, Session &s, const QDate &today,
                            const std::function<std::optional<bool>(const QString &question)> &ask);

// The marks of defects that repeat what stored acts hold. Only an act being
// entered is compared with what is stored; the dispatcher's list is itself
// what is stored. The index is built when first needed, not at start-up, and
// again only after the acts on disk changed.
class RepeatMarks {
public:
    // The acts on disk changed.
    void Invalidate() { m_stale = true; }
    // Whether marks apply to the list now (the act mode), building the index if needed.
    bool Prepare(const Session &s);
    // The mark of a record of the act being entered, dated `inspection`, or empty.
    QString Mark(const Session &s, const DefectRecord &r, Day inspection) const;

private:
    std::unique_ptr<RepeatIndex> m_index;
    bool m_stale = true;
};

} // namespace kv
