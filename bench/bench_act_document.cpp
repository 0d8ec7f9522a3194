// The act document of a long act (1,000 defects at ten stations) written by
// the program's builder and engine, against python-docx (Debian's
// python3-docx) writing the same tables in the same run. Both times cover
// building the document and saving it; Python's start and import are left
// out (the script times itself). Printed as medians and their ratio.
//
//   bench_act_document [defects=1000] [runs=9] [python=/usr/bin/python3]
#include "benchsupport.h"
#include "model/dates.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"
#include "word/actdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;

namespace {

// Builds the fixed header. main parses its Date field into the inspection day, so that field must
// stay a date ParseDate accepts.
ActHeader Header()
{
    ActHeader h;
    // Indexes Texts by the HeaderField value, so each field takes exactly one slot of the array.
    auto set = [&h](int field, const char16_t *text) { h.Texts[std::size_t(field)] = QString::fromUtf16(text); };
    set(HeaderField::Date, u"07.03.2011");
    set(HeaderField::Section, u"5");
    set(HeaderField::Station, u"Лида");
    set(HeaderField::Master, u"Петров П.П.");
    set(HeaderField::ChairName, u"Иванов И.И.");
    set(HeaderField::ChairTitle, u"ПЧ");
    set(HeaderField::Member1Name, u"Сидоров С.С.");
    set(HeaderField::Member1Title, u"ПЧЗ");
    set(HeaderField::Member2Name, u"Козлов К.К.");
    set(HeaderField::Member2Title, u"ПЧУ");
    return h;
}

// Ten stations of a hundred defects each, the phrases of the catalogue in turn.
DefectList Defects(int count, Day inspection)
{
    DefectList list;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        // i * 10 / count + 1 splits the list into ten runs of consecutive records. With count
        // 1000, records 0..99 get station 1 and record 999 gets station 10. With fewer than ten
        // defects, some station numbers are skipped.
        r.Station = QStringLiteral("Станция %1").arg(i * 10 / count + 1);
        // Places cycle through numbers 1..60, independent of the station.
        r.Place = QStringLiteral("Стрелочный перевод № %1").arg(i % 60 + 1);
        // Kinds run 1..Phrases().size() in turn, so every phrase of the catalogue appears once the
        // count is at least that size.
        r.Kind = std::uint8_t(i % int(Phrases().size()) + 1);
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral(" 12 мм");
        // Due dates fall 0, 7, 14 or 21 days after the inspection, repeating every four records.
        r.DueDate = inspection + (i % 4) * 7;
        r.ResponsibleIndex = std::uint8_t(i % 6);
        r.ResponsibleName = QStringLiteral("Бригадир Орлов");
        r.Section = QStringLiteral("5");
        // Every third record, starting with the first, is done two days after the inspection. The
        // rest keep 0.
        r.DoneDate = i % 3 == 0 ? inspection + 2 : 0;
        list.push_back(r);
    }
    return list;
}

// The same texts for the script, one row a line.
QByteArray Rows(const ActHeader &h, const DefectList &defects, Day inspection)
{
    const auto t = [&h](int field) { return h.Texts[std::size_t(field)]; };
    QStringList lines;
    // The title and opening are fixed text. They repeat the header's date and section, so editing
    // Header does not change them.
    lines << QStringLiteral("title\tАКТ от 07 марта 2011 года.");
    lines << QStringLiteral("opening\tМы, ниже подписавшиеся, составили настоящий акт в том что, нами был проведен "
                            "сплошной комиссионный осмотр пути, земляного полотна, искусственных сооружений и других "
                            "обустройств путевого хозяйства на 5 околотке.\rВ ходе проверки выявлены следующие "
                            "недостатки:\r");
    // Each line is tab-separated and starts with a tag naming its kind. The fields after the tag
    // are the cells in order.
    lines << QStringLiteral("person\tПод председательством:\t") + t(HeaderField::ChairTitle) + u'\t' + t(HeaderField::ChairName);
    lines << QStringLiteral("person\tЧлены комиссии:\t") + t(HeaderField::Member1Title) + u'\t' + t(HeaderField::Member1Name);
    lines << QStringLiteral("person\t\t") + t(HeaderField::Member2Title) + u'\t' + t(HeaderField::Member2Name);
    lines << QStringLiteral("person\t\tПД-") + t(HeaderField::Section) + u'\t' + t(HeaderField::Master);
    // The station starts empty, so the first record always emits a station line. After that, a
    // line is emitted only when the station changes. The records are grouped, so 1,000 defects
    // give ten station lines.
    QString station;
    for (std::size_t i = 0; i < defects.size(); ++i) {
        const DefectRecord &r = defects[i];
        if (r.Station != station) {
            station = r.Station;
            lines << QStringLiteral("station\t\t") + station + QStringLiteral("\t\t\t ");
        }
        // Numbers rows from 1 and uses the same text helpers as the program's document, so both
        // sides write identical cells.
        lines << QStringLiteral("row\t") + QString::number(i + 1) + u'\t' + DefectText(r) + u'\t'
                + DueText(r, inspection) + u'\t' + ResponsibleText(r) + u'\t' + DoneText(r);
    }
    // Lines are joined with newlines and end with one. The result is UTF-8.
    return lines.join(u'\n').toUtf8() + '\n';
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // toInt gives 0 for text that is not a number, which means an act with no defects.
    const int count = args.size() > 1 ? args[1].toInt() : 1000;
    const int runs = args.size() > 2 ? args[2].toInt() : 9;
    const QString python = args.size() > 3 ? args[3] : QStringLiteral("/usr/bin/python3");
    // The temporary directory and both documents are removed when main returns.
    QTemporaryDir dir;
    const ActHeader header = Header();
    // If the date does not parse, the inspection day falls back to 0.
    const Day inspection = ParseDate(header.Texts[HeaderField::Date]).value_or(0);
    const DefectList defects = Defects(count, inspection);

    // The program: builder, engine, package and file.
    const QString ours = dir.filePath(QStringLiteral("ПД-5 07.03.2011.doc"));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // A fresh session for each run, so no state carries from one timing to the next.
        word::WordSession w;
        NoProgress progress;
        QElapsedTimer timer;
        timer.start();
        if (!word::WriteActDocument(w, header, defects, ours, false, progress)) {
            std::fprintf(stderr, "saving failed\n");
            return 1;
        }
        // Nanoseconds to milliseconds, the unit the script reports.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double engine = Median(times);

    // python-docx, the same tables.
    QFile rows(dir.filePath(QStringLiteral("rows.tsv")));
    if (!rows.open(QIODevice::WriteOnly) || rows.write(Rows(header, defects, inspection)) < 0)
        return 1;
    rows.close();
    QProcess p;
    // The script gets the rows, its output path and a repeat count of runs / 3, at least 1. For
    // example, 9 runs give 3 repeats and 2 runs give 1.
    p.start(python, {QStringLiteral(KV_BENCH_DIR "/act_document_docx.py"), rows.fileName(),
                     dir.filePath(QStringLiteral("python-docx.docx")), QString::number(std::max(1, runs / 3))});
    // Waits with no timeout. A nonzero exit code also counts as failure.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "python-docx failed (%s): %s\n", qPrintable(python),
                     p.readAllStandardError().constData());
        return 1;
    }
    bool ok = false;
    // The script's whole stdout must be one number, in milliseconds. Anything else ends the
    // benchmark.
    const double reference = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok)
        return 1;

    // The ratio is reference / engine. For example, 400 ms against 20 ms prints 20.0 x.
    std::printf("act document of %d defects, built and saved (median):\n"
                "  Карвелон     %9.2f ms  (%lld bytes)\n"
                "  python-docx  %9.2f ms  (%lld bytes)\n"
                "  ratio        %9.1f x faster (goal: at least 20 x)\n",
                count, engine, static_cast<long long>(QFileInfo(ours).size()), reference,
                static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("python-docx.docx"))).size()),
                reference / engine);
    return 0;
}
