// Building and saving a long act: a defect table of many rows made through
// the same operations the act builder calls, then turned into the file's
// bytes and saved. Prints the median of several runs of each step.
//
//   bench_word_save [rows=1000] [runs=15]
#include "word/docx.h"
#include "word/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv::word;

namespace {

// Writes a bold title line, then builds a five-column table: row 1 holds the headings, and each
// later row is appended with WordAddRow before its cells are filled. t starts at 0, is passed to
// WordAddTable and then names the table in every call that follows.
void BuildAct(WordSession &w, int rows)
{
    int t = 0;
    w.StartWord();
    w.WordNewDocument();
    w.WordSetFirstLineIndent(20);
    w.WordWriteText(QStringLiteral("АКТ от 07 марта 2011 года.\r"), 14, 1, true, false, true);
    w.WordGoToEnd();
    w.WordAddTable(1, 5, t);
    w.WordEnableBorders(t);
    // Widths of columns 1 to 5, read as widths[c - 1] because columns count from 1.
    const double widths[] = {28, 270, 70, 75, 70};
    for (int c = 1; c <= 5; ++c)
        w.WordSetColumnWidth(t, c, widths[c - 1]);
    w.WordCenterRow(t, 1);
    w.WordSetRowHeight(t, 1, 20);
    w.WordClearPadding(t);
    const QString heading[] = {QStringLiteral("№ п/п"), QStringLiteral("Выявленные недостатки"),
                               QStringLiteral("Срок устранения"), QStringLiteral("Ответствен. за устранение"),
                               QStringLiteral("Отметка об устранении")};
    for (int c = 1; c <= 5; ++c)
        w.WordSetCell(t, 1, c, 12, 1, true, heading[c - 1]);
    // Row 1 holds the headings, so data rows run from 2 to rows + 1. With rows = 1000, rows 2 to
    // 1001 are added and numbered 1 to 1000 in column 1.
    for (int r = 2; r <= rows + 1; ++r) {
        w.WordAddRow();
        w.WordSetCell(t, r, 1, 12, 1, false, QString::number(r - 1));
        w.WordSetCell(t, r, 2, 12, 0, false,
                      QStringLiteral("Стрелочный перевод № %1: выход подошвы рельса из реборд подкладки").arg(r));
        w.WordSetCell(t, r, 3, 12, 1, false, QStringLiteral("немедленно"));
        w.WordSetCell(t, r, 4, 12, 1, false, QStringLiteral("ПД-3"));
        // The fifth column, the mark of removal, stays empty in every row.
        w.WordSetCell(t, r, 5, 12, 1, false, QString());
    }
}

// Sorts a copy and takes the element at size / 2. For an even count this is the upper of the two
// middle values: with 4 timings it is index 2, the third smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args[1].toInt() : 1000;
    const int runs = args.size() > 2 ? args[2].toInt() : 15;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ПД-3 07.03.2011.doc"));

    std::vector<double> build, xml, bytes, save;
    qsizetype xmlSize = 0, fileSize = 0;
    // Each run starts a new WordSession, so the building time includes StartWord and the new
    // document. Each run saves over the same file.
    for (int i = 0; i < runs; ++i) {
        WordSession w;
        QElapsedTimer timer;
        timer.start();
        BuildAct(w, rows);
        build.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The document is built once, then timed in three separate steps: its XML, the package
        // bytes, and the save to disk. xmlSize and fileSize keep the sizes from the last run.
        const Document &d = *w.ActiveDocument();
        timer.restart();
        xmlSize = DocumentXml(d).size();
        xml.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        fileSize = DocxBytes(d).size();
        bytes.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // A failed save ends the program with exit code 1 before any figures are printed.
        if (!w.WordSaveAs(file)) {
            std::fprintf(stderr, "saving failed\n");
            return 1;
        }
        save.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%d rows: building %.2f ms, document.xml %.2f ms (%lld bytes), "
                "package %.2f ms (%lld bytes), saving %.2f ms\n",
                rows, Median(build), Median(xml), static_cast<long long>(xmlSize), Median(bytes),
                static_cast<long long>(fileSize), Median(save));
    return 0;
}
