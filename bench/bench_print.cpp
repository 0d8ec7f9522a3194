// "На принтер" of a large act, from the command to the job in the print
// system's queue, against the way it printed before, measured in the same run:
//
//   QT_QPA_PLATFORM=offscreen bench_print [defects=1000] [runs=3]
//
// Both run the window's command (kv::Na_PrintClick: the document built and
// saved as .doc, the act saved, then printed) on the default printer of a
// running CUPS (tst_printing sets up a cups-pdf queue and makes it the
// default). The reference prints the saved .doc through LibreOffice and lp
// (word::Office::Print); the new way lays the pages out itself (kv_paper)
// and hands them to Qt's printer, as the preview's print button does, minus
// the user's clicks. Each ends once its job is among the printer's jobs.
// Printed: the medians in milliseconds and their ratio (target: at least 5).
// Home and documents are a temporary folder's.
#include "benchsupport.h"
#include "app/Osnovn_Unit.h"
#include "app/printpreview.h"
#include "entry/exportcommands.h"
#include "model/actfile.h"
#include "model/clock.h"
#include "model/dates.h"
#include "paper/paper.h"
#include "texts/catalogue.h"
#include "word/office.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;

namespace {

DefectList Defects(int count)
{
    const QString stations[] = {QStringLiteral("Лида"), QStringLiteral("Гавья - Лида"), QStringLiteral("Гавья")};
    DefectList defects;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        r.Place = i % 3 == 0 ? QStringLiteral("Путь %1").arg(i % 7 + 1) : QStringLiteral("Стр. № %1").arg(i + 1);
        r.Kind = std::uint8_t(1 + (i * 37) % 121);
        if (i % 4 == 0)
            r.Detail = QStringLiteral("на протяжении %1 м").arg(i * 3 + 5);
        r.DueDate = DayFromDate(QDate(2011, 3, 8)) + 1 + i % 20;
        r.ResponsibleIndex = std::uint8_t(i % 5);
        r.Station = stations[(i / 40) % 3];
        r.Section = QStringLiteral("5");
        defects.push_back(r);
    }
    return defects;
}

void FillHeader(Form &f)
{
    f.setText(u"DateEdit1", QStringLiteral("08.03.2011"));
    for (const auto &[name, text] : std::initializer_list<std::pair<const char16_t *, const char16_t *>>{
             {u"ComboBoxNO", u"5"}, {u"ComboBox2", u"Лида"}, {u"Edit6", u"Петров П.П."},
             {u"Edit4", u"Иванов И.И."}, {u"Edit5", u"ПЧ"}, {u"ComboBox7", u"Сидоров С.С."}, {u"Edit7", u"ПЧЗ"}})
        f.setText(name, QString::fromUtf16(text));
}

// The printer's jobs, pending and done, as lpstat lists them.
int JobCount(const QString &printer)
{
    QProcess p;
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), printer});
    p.waitForFinished(10000);
    return int(p.readAllStandardOutput().count('\n'));
}

// One "На принтер" of a fresh act in a fresh acts folder; milliseconds, or
// a negative number when it did not print.
double PrintOnce(const DefectList &defects, const PrintDocument &print)
{
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
    FixedClock clock(QDate(2011, 3, 8));
    TAForm1 w(clock);
    FillHeader(w.form());
    w.session().Defects = defects;
    w.session().State.Modified = true;
    word::WordSession ws;
    QElapsedTimer timer;
    timer.start();
    const bool printed = Na_PrintClick(w.form(), w.session(), w.progress(), ws, print);
    return printed ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    Phrases();

    const QString printer = QPrinterInfo::defaultPrinterName();
    if (printer.isEmpty()) {
        std::fprintf(stderr, "no default printer: start CUPS and add a queue (tst_printing sets one up)\n");
        return 1;
    }
    const DefectList defects = Defects(count);

    const PrintDocument libreOffice = [](const word::Document &, const QString &file) {
        return PrintOutcome{false, word::Office().Print(file)};
    };
    const PrintDocument ours = [&](const word::Document &document, const QString &file) {
        const int before = JobCount(printer);
        const paper::Paper pages(document);
        QPrinter target(QPrinter::HighResolution);
        target.setPrinterName(printer);
        target.setDocName(QFileInfo(file).completeBaseName());
        FitPrinter(pages, target);
        if (!PrintPages(pages, target))
            return PrintOutcome{false, Failure{Operation::PrintDocument, file, Cause::NotQueued, printer}};
        for (int i = 0; i < 3000 && JobCount(printer) <= before; ++i)
            QThread::msleep(10);
        return PrintOutcome{};
    };

    std::vector<double> reference, mine;
    for (int run = 0; run < runs; ++run) {
        const double r = PrintOnce(defects, libreOffice);
        const double m = PrintOnce(defects, ours);
        if (r < 0 || m < 0) {
            std::fprintf(stderr, "run %d: not printed (LibreOffice %s, ours %s)\n", run + 1, r < 0 ? "failed" : "ok",
                         m < 0 ? "failed" : "ok");
            return 1;
        }
        std::printf("run %d: LibreOffice %.0f ms, ours %.0f ms\n", run + 1, r, m);
        reference.push_back(r);
        mine.push_back(m);
    }
    const double r = Median(reference), m = Median(mine);
    std::printf("%d defects on %s: LibreOffice %.0f ms, ours %.0f ms, ratio %.1f (target >= 5)\n", count,
                qPrintable(printer), r, m, r / m);
    return 0;
}
