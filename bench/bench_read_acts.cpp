// Reading a dispatcher's archive: many act files into one list. Prints the
// time relative to reading the same files without parsing them, measured in
// the same run, so the number means the same on any machine.
//
//   bench_read_acts [files=10000] [defects=50]
//
// Two figures: the first scan of a run, whose list grows from nothing (its
// memory is new to the process), and later scans, whose list keeps its
// capacity as the program's list does after ClearDefects.
#include "readraw.h"
#include "model/actfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace kv;

namespace {

// An act as composition makes it: one place after another with one to four
// defects each, one station and section, some details, mostly listed responsibles.
QByteArray MakeAct(int seed, int defects)
{
    ActHeader h;
    h.Texts = {QStringLiteral("05.03.2012"), QString::number(seed % 12 + 1), QStringLiteral("Лужки-Сортировочная"),
               QStringLiteral("Петров П.П."), QStringLiteral("Иванов И.И."), QStringLiteral("ПЧ"),
               QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧЗ"), QStringLiteral("Кузнецов К.К."),
               QStringLiteral("ПЧУ")};
    DefectList list;
    int place = seed % 40;
    int left = 0;
    for (int i = 0; i < defects; ++i) {
        if (left == 0) {
            ++place;
            left = 1 + (seed + i * 7) % 4;
        }
        --left;
        DefectRecord r;
        r.Place = (place % 3 ? QStringLiteral("Стрелочный перевод № %1") : QStringLiteral("Путь 1, км %1 пк 3"))
                      .arg(place);
        r.Kind = std::uint8_t((seed + i * 7) % 122);
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral("отступление %1 мм").arg(i % 17);
        r.DueDate = 40973 + i % 30;
        r.ResponsibleIndex = std::uint8_t(i % 11 == 0 ? 5 : i % 5);
        if (ResponsibleHasName(r.ResponsibleIndex))
            r.ResponsibleName = QStringLiteral("Бригадир Орлов");
        r.DoneDate = i % 3 ? 0 : 40980;
        r.Station = h.Texts[HeaderField::Station];
        r.Section = h.Texts[HeaderField::Section];
        list.push_back(std::move(r));
    }
    return EncodeAct(h, list);
}

// Appends every act to the list, as the archive scan does.
qint64 ReadParsed(const QStringList &paths, DefectList &all, int *errors)
{
    QElapsedTimer t;
    t.start();
    int bad = 0;
    for (const QString &p : paths)
        bad += ReadActFile(p, all).Fault ? 1 : 0;
    const qint64 ns = t.nsecsElapsed();
    *errors = bad;
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 10000;
    const int defects = args.size() > 2 ? args[2].toInt() : 50;

    QTemporaryDir dir;
    if (!dir.isValid() || files <= 0 || defects <= 0) {
        std::fprintf(stderr, "usage: bench_read_acts [files] [defects]\n");
        return 2;
    }
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QStringLiteral("ПД-%1 %2.cod").arg(i % 12 + 1).arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeAct(i, defects)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    qint64 bytes = 0;
    ReadRaw(paths, &bytes); // warm the page cache

    int errors = 0;
    std::size_t records = 0;
    qint64 raw = std::numeric_limits<qint64>::max();
    qint64 first = 0;
    qint64 later = std::numeric_limits<qint64>::max();
    {
        DefectList all;
        raw = std::min(raw, ReadRaw(paths, &bytes));
        first = ReadParsed(paths, all, &errors);
        records = all.size();
    }
    // Alternate the two and keep the best of each, so a busy moment of the
    // machine does not decide the ratio.
    DefectList all;
    for (int round = 0; round < 6; ++round) {
        all.clear();
        raw = std::min(raw, ReadRaw(paths, &bytes));
        later = std::min(later, ReadParsed(paths, all, &errors));
    }
    std::printf("%d acts of %d defects, %.1f MB, %zu records read, %d damaged\n", files, defects, double(bytes) / 1e6,
                records, errors);
    std::printf("reading the bytes only:        %7.1f ms\n", double(raw) / 1e6);
    std::printf("first scan (list grows):       %7.1f ms  ratio %.2fx\n", double(first) / 1e6,
                double(first) / double(raw));
    std::printf("later scans (list keeps room): %7.1f ms  ratio %.2fx  (target <= 1.5x)\n", double(later) / 1e6,
                double(later) / double(raw));
    return errors ? 1 : 0;
}
