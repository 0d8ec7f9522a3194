// karvelon-grab OUT.png [plain|dispatcher]: renders the main window offscreen
// to a PNG. With "plain" the place field holds a track number, so the
// plain-track checklist is shown instead of the switch checklist; with
// "dispatcher" two sample acts lie in the acts folder and one is open in the
// dispatcher mode. The user guide's pictures (docs/guide) are made this way.
#include "app/Osnovn_Unit.h"
#include "model/actfile.h"
#include "model/storage.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

int main(int argc, char **argv)
{
    // Never touch the user's own settings or acts: a throw-away home.
    QTemporaryDir home;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8().constData(), 1);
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
        QTextStream(stderr) << "usage: karvelon-grab OUT.png [plain|dispatcher]\n";
        return 2;
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    QApplication::setFont(font);
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QString sample;
    if (mode == u"dispatcher") {
        const kv::PathResult acts = kv::GetActsFolder();
        kv::ActHeader h;
        h.Texts[kv::HeaderField::Date] = QStringLiteral("05.03.2012");
        h.Texts[kv::HeaderField::Section] = QStringLiteral("3");
        h.Texts[kv::HeaderField::Station] = QStringLiteral("Лида");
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
        sample = acts.Path + QStringLiteral("/ПД-3 05.03.2012.cod");
        if (!kv::WriteActFile(sample, h, list) ||
            !kv::WriteActFile(acts.Path + QStringLiteral("/ПД-12 14.03.2012.cod"), h, list)) {
            QTextStream(stderr) << "cannot write the sample acts\n";
            return 1;
        }
    }
    const kv::FixedClock clock(QDateTime(QDate(2012, 3, 16), QTime(9, 30)));
    kv::TAForm1 window(clock);
    if (mode == u"plain")
        window.form().setText(u"Edit1", QStringLiteral("2"));
    if (mode == u"dispatcher") {
        window.DisprClick();
        window.FileListBox1ListBoxDblClick(sample);
    }
    window.Timer1Timer();
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
