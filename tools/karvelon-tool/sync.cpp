/*
 * Loads a division's acts folder into the road's archive and reports how it went. SyncCommand::run
 * checks its options, calls SyncActsFolder, and prints any damaged acts. It then records the
 * outcome in the sync state that the window's status bar reads, and finally either fails with the
 * archive's fault or prints the counts. The sync state is written before the fault check, so a
 * failed sync is recorded as well.
 */
#include "commands.h"

#include "folders.h"

#include "database/roadarchive.h"
#include "model/clock.h"
#include "model/syncstate.h"

#include <cstdio>

namespace tool {

SyncCommand::SyncCommand()
{
    Name = QStringLiteral("sync");
    Summary = {"загрузка папки актов подразделения в архив дороги.",
               "loads a division's acts folder into the road's archive."};
    Synopsis = {{"--acts ПАПКА --division ИМЯ --db АДРЕС", "--acts DIR --division NAME --db ADDRESS"}};
    Description = {"Загружает все акты папки (с «Отработанные» и вложенными папками) в архив\n"
                   "дороги в PostgreSQL как акты подразделения ИМЯ. Акт записывается, только\n"
                   "если его файл изменился; акт, перенесённый без изменений (в «Отработанные»),\n"
                   "переходит на новое место; акты, которых в папке больше нет, помечаются\n"
                   "удалёнными. Повреждённые акты загружаются насколько прочитаны, непрочитанные\n"
                   "остаются в архиве, какими были (код выхода 1). Каждая загрузка записывается\n"
                   "в журнал архива; прерванную исправляет следующая. Вторая загрузка того же\n"
                   "подразделения, пока идёт первая, не начинается (код выхода 3). АДРЕС - адрес\n"
                   "libpq (postgresql://... или host=... dbname=...) без пароля: пароль берётся\n"
                   "из файла служб PostgreSQL или PGPASSFILE. Папка не читается или ошибка базы:\n"
                   "сообщение, код выхода 3.",
                   "Loads every act of the folder tree (\"Отработанные\" and the folders below\n"
                   "included) into the road's PostgreSQL archive as the division's acts. An act\n"
                   "is written only when its file changed; an act moved unchanged (into\n"
                   "\"Отработанные\") follows to its new place; acts gone from the folder are\n"
                   "marked deleted. Damaged acts are loaded as far as they read, unreadable ones\n"
                   "stay in the archive as they were (exit status 1). Every sync is recorded in\n"
                   "the archive's log; the next sync repairs one that was cut off. A second sync\n"
                   "of a division while one runs does not start (exit status 3). ADDRESS is a\n"
                   "libpq address (postgresql://... or host=... dbname=...) without a password:\n"
                   "the service file or PGPASSFILE holds it. A folder that cannot be read or a\n"
                   "database error: a message, exit status 3."};
    Options = {ActsOption({"папка актов подразделения.", "the division's acts folder."}),
               Option{{QStringLiteral("division")},
                      {"ИМЯ", "NAME"},
                      {"подразделение, чьи это акты.", "the division the acts belong to."},
                      {},
                      false},
               ArchiveOption({"архив дороги: адрес libpq.", "the road's archive: a libpq address."})};
}

int SyncCommand::run(const Invocation &call) const
{
    // Positional arguments are refused: the folder is named only through --acts.
    if (const QStringList extra = call.arguments(); !extra.isEmpty())
        return call.usageError(QStringLiteral("лишний аргумент «%1»: папка указывается как --acts ПАПКА").arg(extra.front()));
    // The options are checked in this order, so only the first missing option is named.
    if (!call.isSet(QStringLiteral("acts")))
        return call.usageError(QStringLiteral("не указана папка актов (--acts ПАПКА)"));
    if (!call.isSet(QStringLiteral("division")))
        return call.usageError(QStringLiteral("не указано подразделение (--division ИМЯ)"));
    if (!call.isSet(QStringLiteral("db")))
        return call.usageError(QStringLiteral("не указан архив (--db АДРЕС)"));
    kv::NoProgress progress;
    const kv::db::SyncOutcome s = kv::db::SyncActsFolder(call.value(QStringLiteral("db")), call.value(QStringLiteral("acts")),
                                                         call.value(QStringLiteral("division")), progress);
    // TellFailures returns whether any act was damaged; that alone decides the Damaged exit status
    // at the end.
    const bool lost = TellFailures(s.Damaged);
    // What the window's status bar shows of the last sync.
    kv::SyncState state;
    // The finish time is taken after SyncActsFolder has returned, so it marks the end of the sync.
    state.Finished = kv::SystemClock().now();
    // A fault wins over unread acts: a fault with 2 unreadable acts is Failed, and no fault with 2
    // unreadable acts is Unread.
    state.Result = s.Fault ? kv::SyncState::Outcome::Failed
                   : s.Unreadable > 0 ? kv::SyncState::Outcome::Unread
                                      : kv::SyncState::Outcome::Done;
    state.Unread = s.Unreadable;
    state.Failure = s.Fault ? kv::Describe(*s.Fault) : QString();
    // A failure to save the state is only reported; it does not change the exit status.
    if (const kv::Result kept = kv::WriteSyncState(state); !kept)
        Say(kept.message());
    if (s.Fault)
        return FailedWith(*s.Fault);
    // The counts are printed only when the sync ended without a fault.
    Print(stdout, QStringLiteral("Добавлено актов: %1\nЗаменено: %2\nПеренесено: %3\nБез изменений: %4\n"
                                 "Возвращено: %5\nПомечено удалёнными: %6\nНе прочитано: %7\nЗаписано замечаний: %8\n")
                      .arg(s.Added)
                      .arg(s.Replaced)
                      .arg(s.Moved)
                      .arg(s.Unchanged)
                      .arg(s.Revived)
                      .arg(s.Deleted)
                      .arg(s.Unreadable)
                      .arg(s.Records));
    std::fflush(stdout);
    // Unreadable acts alone do not make the status Damaged; only the acts that TellFailures
    // reported do.
    return lost ? Damaged : Ok;
}

} // namespace tool
