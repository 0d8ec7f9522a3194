// karvelon-grab OUT.png [plain]: renders the main window offscreen to a PNG.
// With "plain" the place field holds a track number, so the plain-track
// checklist is shown instead of the switch checklist.
#include "app/Osnovn_Unit.h"

#include <QApplication>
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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: karvelon-grab OUT.png [plain]\n";
        return 2;
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    QApplication::setFont(font);
    kv::TAForm1 window;
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == u"plain")
        window.form().setText(u"Edit1", QStringLiteral("2"));
    window.Timer1Timer();
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
