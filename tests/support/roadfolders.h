// Acts folders for the archive's tests: an act written with a few records,
// and a division's folder drawn from a seed, as the archive's tests and the
// partitioned layout's compare them with the archive.
#pragma once

#include "model/actfile.h"
#include "model/dates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QtTest>

namespace kvtest {

using namespace kv;

inline const QString kToday = QStringLiteral("20.03.2012");

inline void WriteAct(const QString &path, const QString &date, const DefectList &list)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = date;
    h.Texts[HeaderField::Station] = QStringLiteral("Лужки");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(WriteActFile(path, h, list).ok());
}

// A folder of acts drawn from a seed: few stations, places and texts, so
// that defects repeat; texts with commas, quotes, line breaks and a NUL;
// done and due dates on both sides of today; acts in "Отработанные" and in
// a folder below it, and one act cut short.
inline void RandomFolder(const QString &folder, quint32 seed)
{
    QRandomGenerator g(seed);
    const Day t = *ParseDate(kToday);
    const QStringList stations{QStringLiteral("Лужки"), QStringLiteral("Мга"), QStringLiteral("Тосно, парк \"А\"")};
    const QStringList places{QStringLiteral("Стрелочный перевод № 1"), QStringLiteral("Путь 2"),
                             QStringLiteral("=Путь 3"), QStringLiteral("Переезд\nкм 5")};
    const QStringList details{QString(), QStringLiteral("ослаблены болты"), QStringLiteral("трещина, 3 мм"),
                              QStringLiteral("нет") + QChar(u'\0') + QStringLiteral("ноль")};
    const QStringList people{QStringLiteral("ПД-3"), QStringLiteral("ПЧ"), QStringLiteral("ШЧ-7")};
    const QStringList folders{QString(), QString(), QString(), QStringLiteral("/Отработанные"),
                              QStringLiteral("/Отработанные/2011")};
    const int acts = 3 + int(g.bounded(8));
    for (int a = 0; a < acts; ++a) {
        DefectList list;
        const int n = int(g.bounded(12));
        for (int i = 0; i < n; ++i) {
            DefectRecord r;
            r.Place = places[g.bounded(int(places.size()))];
            r.Kind = std::uint8_t(QList<int>{0, 1, 7}[g.bounded(3)]);
            r.Detail = details[g.bounded(int(details.size()))];
            r.DueDate = g.bounded(6) == 0 ? 0 : t - 20 + g.bounded(40);
            r.DoneDate = g.bounded(2) == 0 ? 0 : t - 25 + g.bounded(30) + (g.bounded(4) == 0 ? 0.5 : 0.0);
            r.ResponsibleIndex = std::uint8_t(g.bounded(4));
            r.ResponsibleName = people[g.bounded(int(people.size()))];
            r.Station = stations[g.bounded(int(stations.size()))];
            r.Section = QString::number(g.bounded(3));
            list.push_back(r);
        }
        const QString date = FormatDate(t - 30 + a);
        const QString path = folder + folders[g.bounded(int(folders.size()))] +
                             QStringLiteral("/ПД-%1 %2.cod").arg(a).arg(date);
        WriteAct(path, g.bounded(5) == 0 ? QStringLiteral("не дата") : date, list);
        if (a == 1 && n > 2) {
            // Cut in the middle of the last record: read as far as it goes.
            QFile f(path);
            QVERIFY(f.resize(f.size() - 5));
        }
    }
}

} // namespace kvtest
