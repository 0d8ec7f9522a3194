// karvelon-grab OUT.png [plain|dispatcher|list|preview]: renders the main
// window offscreen to a PNG. Without a mode a header and a switch with one
// ticked defect are typed in; with "plain" the place holds a track number, so
// the plain-track checklist is shown; with "dispatcher" two sample acts lie in
// the acts folder and one is open in the dispatcher mode; with "list" a sample
// act is open and its defect list ("Просмотр") shown; with "preview" the print
// preview of "На принтер" for that act is rendered instead of the window; with
// "charts" a division's acts of eight months lie in the acts folder and the
// window «Графики» is rendered; with "chart-months", "chart-responsibles",
// "chart-kinds" or "chart-places" that chart alone, as the documents get it.
// The user guide's pictures (docs/guide) are made this way.
#include "app/Osnovn_Unit.h"
#include "app/chartswindow.h"
#include "analysis/scan.h"
#include "charts/chartdata.h"
#include "charts/chartdraw.h"
#include "app/documentdesk.h"
#include "form/formtable.h"
#include "model/actfile.h"
#include "model/storage.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace {

void FillHeader(kv::ActHeader &h)
{
    using namespace kv::HeaderField;
    h.Texts[Date] = QStringLiteral("05.03.2012");
    h.Texts[Section] = QStringLiteral("3");
    h.Texts[Station] = QStringLiteral("Лида");
    h.Texts[Master] = QStringLiteral("Ковалёв");
    h.Texts[ChairName] = QStringLiteral("Петров");
    h.Texts[ChairTitle] = QStringLiteral("ПЧ");
    h.Texts[Member1Name] = QStringLiteral("Сидоров");
    h.Texts[Member1Title] = QStringLiteral("ПЧЗ");
    h.Texts[Member2Name] = QStringLiteral("Иванов");
    h.Texts[Member2Title] = QStringLiteral("ПД");
}

// Two acts of eight defects in the acts folder; returns the first one's path.
QString WriteSampleActs()
{
    const kv::PathResult acts = kv::GetActsFolder();
    kv::ActHeader h;
    FillHeader(h);
    kv::DefectList list;
    for (int i = 0; i < 8; ++i) {
        kv::DefectRecord r;
        r.Place = QStringLiteral("Стр.%1").arg(i + 1);
        r.Kind = std::uint8_t(7 + i);
        r.DueDate = *kv::ParseDate(QStringLiteral("12.03.2012")) + i;
        r.DoneDate = i < 3 ? *kv::ParseDate(QStringLiteral("10.03.2012")) + i : 0;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    const QString sample = acts.Path + QStringLiteral("/ПД-3 05.03.2012.cod");
    if (acts.Fault || !kv::WriteActFile(sample, h, list)
        || !kv::WriteActFile(acts.Path + QStringLiteral("/ПД-12 14.03.2012.cod"), h, list))
        return {};
    return sample;
}

// A division's acts from August 2011 to March 2012: two stations, a few
// kinds, places and responsibles, most defects done, some late, some open.
bool WriteChartActs()
{
    const kv::PathResult acts = kv::GetActsFolder();
    if (acts.Fault)
        return false;
    const QStringList stations = {QStringLiteral("Лида"), QStringLiteral("Гродно")};
    const int kinds[] = {7, 12, 19, 25, 31, 44, 52, 60};
    const QDate first(2011, 8, 4);
    const kv::Day today = *kv::ParseDate(QStringLiteral("16.03.2012"));
    for (int a = 0; a < 16; ++a) {
        kv::ActHeader h;
        FillHeader(h);
        const QDate date = first.addDays(a * 14);
        const kv::Day inspection = kv::DayFromDate(date);
        h.Texts[kv::HeaderField::Date] = kv::FormatDate(date);
        h.Texts[kv::HeaderField::Station] = stations[a % 2];
        kv::DefectList list;
        for (int i = 0; i < 6 + a % 5; ++i) {
            kv::DefectRecord r;
            r.Place = QStringLiteral("Стр.%1").arg((a + i * 3) % 9 + 1);
            r.Kind = std::uint8_t(kinds[(a * 3 + i * i) % 8]);
            r.DueDate = kv::NextWorkingDay(inspection + 5 + (i % 3) * 5);
            const int delay = (a * 7 + i * 5) % 23 - 8; // days after the due date it was done
            const kv::Day done = r.DueDate + delay;
            r.DoneDate = done < today && (a + i) % 6 != 0 ? done : 0;
            r.ResponsibleIndex = std::uint8_t((a + i) % 5);
            r.Station = stations[a % 2];
            r.Section = QStringLiteral("3");
            list.push_back(r);
        }
        if (!kv::WriteActFile(acts.Path + QStringLiteral("/ПД-3 %1.cod").arg(kv::FormatDate(date)), h, list))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Never touch the user's own settings or acts: a throw-away home.
    QTemporaryDir home;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8().constData(), 1);
    setenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8().constData(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().toUtf8().constData(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    // Offscreen on a desktop-sized screen: on the platform's own small one the form would scroll.
    if (qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")) == u"offscreen") {
        const QString config = home.path() + QStringLiteral("/screen.json");
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
        f.close();
        setenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8().constData(), 1);
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: karvelon-grab OUT.png [plain|dispatcher|list|preview|charts|chart-KIND]\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    QApplication::setFont(font);
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const kv::FixedClock clock(QDateTime(QDate(2012, 3, 16), QTime(9, 30)));
    if (mode.startsWith(u"chart")) {
        if (!WriteChartActs()) {
            QTextStream(stderr) << "cannot write the sample acts\n";
            return 1;
        }
    }
    if (mode.startsWith(u"chart-")) {
        // The chart alone, as the report's document and karvelon-tool get it.
        const std::optional<kv::charts::ChartKind> kind = kv::charts::ChartOfWord(QStringView(mode).mid(6));
        if (!kind) {
            QTextStream(stderr) << "no such chart: " << mode << "\n";
            return 2;
        }
        const kv::ScanResult scan = *kind == kv::charts::ChartKind::Places ? kv::ScanActsTree(kv::GetActsFolder().Path)
                                                                         : kv::ScanActsFolder(kv::GetActsFolder().Path);
        const kv::charts::ChartData data = kv::charts::FolderChart(*kind, scan, kv::DayFromDate(clock.today()));
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(kv::charts::RenderChart(data, kv::charts::PictureFormat::Png, QSizeF(720, 380), kv::charts::PaperLook(), 1)) < 0) {
            QTextStream(stderr) << "cannot write " << argv[1] << "\n";
            return 1;
        }
        return 0;
    }
    QString sample;
    if (mode == u"dispatcher" || mode == u"list" || mode == u"preview") {
        sample = WriteSampleActs();
        if (sample.isEmpty()) {
            QTextStream(stderr) << "cannot write the sample acts\n";
            return 1;
        }
    }
    kv::TAForm1 window(clock);
    kv::Form &form = window.form();
    if (mode.isEmpty()) {
        kv::ActHeader h;
        FillHeader(h);
        for (int field = 0; field < kv::HeaderField::Count; ++field)
            form.setText(kv::HeaderControl(field), h.Texts[std::size_t(field)]);
        form.setText(u"Edit1", QStringLiteral("Стр.12"));
        form.setTicked(u"CheckBox131", true);
    }
    if (mode == u"plain")
        form.setText(u"Edit1", QStringLiteral("2"));
    if (mode == u"dispatcher") {
        window.DisprClick();
        window.FileListBox1ListBoxDblClick(sample);
    }
    if (mode == u"list" || mode == u"preview")
        window.OpenActFile(sample);
    if (mode == u"list")
        window.Pred_SmotrClick();
    window.Timer1Timer();
    window.show();
    QApplication::processEvents();
    if (mode == u"preview") {
        // The preview is modal: it is pictured from inside its own loop, then closed unprinted.
        bool saved = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            poll.stop();
            preview->resize(900, 640);
            QApplication::processEvents();
            saved = preview->grab().save(out);
            preview->reject();
        });
        poll.start(50);
        window.documents().actToPrinter();
        if (!saved) {
            QTextStream(stderr) << "cannot write " << argv[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == u"charts") {
        window.DisprClick();
        window.GrafikiClick();
        auto *charts = window.findChild<kv::ChartsWindow *>();
        charts->resize(1000, 700);
        charts->setKind(kv::charts::ChartKind::Responsibles);
        charts->showBar(1, 0);
        QApplication::processEvents();
        if (!charts->grab().save(out)) {
            QTextStream(stderr) << "cannot write " << argv[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (!window.grab().save(out)) {
        QTextStream(stderr) << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
