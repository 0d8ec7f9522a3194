#include "commands.h"

#include "folders.h"

#include "database/roadarchive.h"
#include "model/clock.h"

#include <cstdio>

namespace tool {

SyncCommand::SyncCommand()
{
    Name = QStringLiteral("sync");
    Summary = {"загрузка папки актов подразделения в архив дороги.",
               "loads a division's acts folder into the road's archive."};
    Synopsis = {{"--acts ПАПКА --division ИМЯ --db АДРЕС", "--acts DIR --division NAME --db ADDRESS"}};
    Description = {"Загружает все акты папки (с «Отработанные» и вложенными папками) в архив\n"
                   "дороги в PostgreSQL как акты подразделения ИМЯ. Акт заменяется, только если\n"
                   "его файл изменился; акты, которых в папке больше нет, помечаются удалёнными.\n"
                   "Повреждённые акты загружаются насколько прочитаны (код выхода 1). АДРЕС -\n"
                   "адрес libpq (postgresql://... или host=... dbname=...) без пароля: пароль\n"
                   "берётся из файла служб PostgreSQL или PGPASSFILE. Папка не читается или\n"
                   "ошибка базы: сообщение, код выхода 3.",
                   "Loads every act of the folder tree (\"Отработанные\" and the folders below\n"
                   "included) into the road's PostgreSQL archive as the division's acts. An act\n"
                   "is replaced only when its file changed; acts gone from the folder are marked\n"
                   "deleted. Damaged acts are loaded as far as they read (exit status 1).\n"
                   "ADDRESS is a libpq address (postgresql://... or host=... dbname=...) without\n"
                   "a password: the service file or PGPASSFILE holds it. A folder that cannot be\n"
                   "read or a database error: a message, exit status 3."};
    Options = {ActsOption({"папка актов подразделения.", "the division's acts folder."}),
               Option{{QStringLiteral("division")},
                      {"ИМЯ", "NAME"},
                      {"подразделение, чьи это акты.", "the division the acts belong to."},
                      {},
                      false},
               Option{{QStringLiteral("db")},
                      {"АДРЕС", "ADDRESS"},
                      {"архив дороги: адрес libpq.", "the road's archive: a libpq address."},
                      {},
                      false}};
}

int SyncCommand::run(const Invocation &call) const
{
    if (const QStringList extra = call.arguments(); !extra.isEmpty())
        return call.usageError(QStringLiteral("лишний аргумент «%1»: папка указывается как --acts ПАПКА").arg(extra.front()));
    if (!call.isSet(QStringLiteral("acts")))
        return call.usageError(QStringLiteral("не указана папка актов (--acts ПАПКА)"));
    if (!call.isSet(QStringLiteral("division")))
        return call.usageError(QStringLiteral("не указано подразделение (--division ИМЯ)"));
    if (!call.isSet(QStringLiteral("db")))
        return call.usageError(QStringLiteral("не указан архив (--db АДРЕС)"));
    kv::NoProgress progress;
    const kv::db::SyncOutcome s = kv::db::SyncActsFolder(call.value(QStringLiteral("db")), call.value(QStringLiteral("acts")),
                                                         call.value(QStringLiteral("division")), progress);
    const bool lost = TellFailures(s.Damaged);
    if (s.Fault)
        return FailedWith(*s.Fault);
    Print(stdout, QStringLiteral("Добавлено актов: %1\nЗаменено: %2\nБез изменений: %3\nВозвращено или переставлено: "
                                 "%4\nПомечено удалёнными: %5\n")
                      .arg(s.Added)
                      .arg(s.Replaced)
                      .arg(s.Unchanged)
                      .arg(s.Updated)
                      .arg(s.Deleted));
    std::fflush(stdout);
    return lost ? Damaged : Ok;
}

} // namespace tool
