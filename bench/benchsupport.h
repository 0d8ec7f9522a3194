// What the benchmarks share: the median of their repeated timings, and the
// act a seed makes for the benchmarks over a division's folder and archive.
#pragma once

#include "model/actfile.h"
#include "model/dates.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The act of a seed, inspected on `inspection`: its own bytes (the seed is in
// its header), records of a few stations and places, so that they repeat,
// due within a month of the inspection, two thirds done about their due day.
// `placeShift` moves the places, so that divisions differ.
inline QByteArray SampleAct(int seed, int defects, kv::Day inspection, int placeShift = 0)
{
    kv::ActHeader h;
    const QString station = QStringLiteral("Станция %1").arg(seed % 150);
    h.Texts = {kv::FormatDate(inspection), QString::number(seed % 12 + 1), station,
               QStringLiteral("Петров П.П."), QStringLiteral("Иванов И.И. %1").arg(seed), QStringLiteral("ПЧ"),
               QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧЗ"), QStringLiteral("Кузнецов К.К."),
               QStringLiteral("ПЧУ")};
    kv::DefectList list;
    for (int i = 0; i < defects; ++i) {
        kv::DefectRecord r;
        r.Place = QStringLiteral("Стрелочный перевод № %1").arg((seed * 7 + i / 3 + placeShift) % 60);
        r.Kind = std::uint8_t(1 + (seed + i) % 40);
        r.Detail = (i % 5 == 0) ? QStringLiteral("%1 мм").arg(i % 9) : QString();
        r.DueDate = inspection + (seed + i) % 30;
        r.ResponsibleIndex = std::uint8_t(i % 5);
        r.DoneDate = (i % 3 == 0) ? 0 : r.DueDate + (i % 7) - 3;
        r.Station = station;
        r.Section = QString::number(seed % 12 + 1);
        list.push_back(r);
    }
    return kv::EncodeAct(h, list);
}
