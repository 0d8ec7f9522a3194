// The pages over the archive, each read as the logged-in person: the road,
// a division, an act, an act's PDF and a division's report tables as CSV.
// Every value from the address reaches SQL only as a bound parameter; a
// sort is chosen from a fixed list; every text is escaped.
#pragma once

#include "charts/chartdata.h"
#include "database/reader.h"
#include "model/dates.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace kv::web {

struct Reply {
    int Status = 200;
    QByteArray Type = QByteArrayLiteral("text/html; charset=utf-8");
    QByteArray Body;
    QString FileName; // set: a download of this name
};

struct PageContext {
    db::ArchiveReader &Reader;
    QString User;
    Day Today = 0;
    int SoonDays = 3;   // "due soon": within this many working days
    QUrlQuery Query;    // the address's values, decoded
};

Reply RoadPage(const PageContext &c);
// The one query the road page shows, with its parameters: today and the
// day after the last "soon" day, as day numbers.
const char *RoadQuery();
Day SoonLimit(Day today, int workingDays);
Reply DivisionPage(const PageContext &c);
Reply ActPage(const PageContext &c);
Reply ActPdfDownload(const PageContext &c);
Reply CsvDownload(const PageContext &c);

// The charts the pages show (`/chart.svg`): the road's divisions
// (`kind=divisions`) or one of a division's charts (`d` and `kind`). Their
// numbers are read as the person, on any thread; drawing them needs the
// application's thread (Qt Charts paints on a graphics scene).
struct ChartOrPage {
    std::optional<charts::ChartData> Chart;
    Reply Page; // with no chart to draw: why, or the picture already drawn
};
ChartOrPage ChartOfAddress(const PageContext &c);
Reply ChartImage(const charts::ChartData &chart);

// A page saying what went wrong, with its status.
Reply ErrorPage(int status, const QString &title, const QString &text, const QString &user);

} // namespace kv::web
