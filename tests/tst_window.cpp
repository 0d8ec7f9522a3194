// karvelon-test: gui
// The window as built from the control table: every control at its place with
// its caption and starting state, and a legible offscreen picture of it.
#include "windowparts.h"
#include "form/formtable.h"
#include "app/Osnovn_Unit.h"
#include "formrules.h"
#include "app/russian.h"
#include "app/widgets.h"
#include "app/defectmodel.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolButton>
#include <QtTest>

using namespace kv;

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    // As the program starts: Qt's Russian texts and our key names.
    void initTestCase() { QVERIFY(InstallRussianTranslations(*qApp)); }

    void windowFrame()
    {
        TAForm1 w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Карвелон 1.2"));
        // The form above the status bar: together the size laid out, all of it in view on a desktop screen.
        const QWidget *client = w.findChild<QWidget *>(QStringLiteral("ClientArea"));
        QCOMPARE(client->size() + QSize(0, w.control(u"StatusBar1")->height()), QSize(ClientWidth, ClientHeight));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.centralWidget()->size(), QSize(ClientWidth, ClientHeight));
        QVERIFY(!w.windowIcon().pixmap(48, 48).isNull());
        QCOMPARE(w.minimumSize(), w.maximumSize());
    }

    // No maximise button is asked for, and a window manager that maximises
    // all the same gets the window back at its size.
    void neverMaximised()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize size = w.size();
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::CustomizeWindowHint);
        w.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(!(w.windowState() & Qt::WindowMaximized));
        QCOMPARE(w.size(), size);
    }

    // Qt's own texts in Russian: the buttons of every box, the key of "Далее", the open dialog.
    void russianDesktop()
    {
        TAForm1 w;
        w.show();
        kvtest::NoticeCatcher notices;
        w.Pred_SmotrClick(); // an empty list: the one-button notice
        QCOMPARE(notices.buttonTexts, QList<QStringList>{QStringList{QStringLiteral("ОК")}});
        w.runCommand([] { throw std::runtime_error("Сбой"); });
        QCOMPARE(notices.buttonTexts.value(1), QStringList{QStringLiteral("ОК")});

        QAction *next = w.action(u"Dalle");
        QCOMPARE(next->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ввод"));
        QCOMPARE(w.action(u"Pred_Smotr")->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+L"));
        // F1 is the guide, as in the desktop's other programs; "О программе" has no key.
        QCOMPARE(w.action(u"Rukovodstvo")->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(w.action(u"Rukovodstvo")->text(), QStringLiteral("  Руководство пользователя"));
        QVERIFY(w.action(u"O_mne")->shortcut().isEmpty());

        QString lookIn, fileName;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                if (auto *l = d->findChild<QLabel *>(QStringLiteral("lookInLabel")))
                    lookIn = l->text();
                if (auto *l = d->findChild<QLabel *>(QStringLiteral("fileNameLabel")))
                    fileName = l->text().remove(u'&');
                d->reject();
            }
        });
        answer.start(20);
        w.Otk_FailClick();
        QCOMPARE(lookIn, QStringLiteral("Перейти к:"));
        QCOMPARE(fileName, QStringLiteral("Имя файла:"));
        QDir(kvtest::ActsDir()).removeRecursively();
    }

    void everyControlAsTabled()
    {
        TAForm1 w;
        Form &f = w.form();
        for (const ControlSpec &ctl : FormControls()) {
            const QString name = QString::fromLatin1(ctl.name);
            QWidget *c = w.control(name);
            QVERIFY2(c, qPrintable(name));
            const QString parent = ctl.parent ? QString::fromLatin1(ctl.parent) : QStringLiteral("ClientArea");
            QCOMPARE(c->parentWidget()->objectName(), parent);
            QCOMPARE(c->pos(), QPoint(ctl.x, ctl.y));
            if (ctl.w > 0)
                QCOMPARE(c->width(), ctl.w);
            const QString caption = QString::fromUtf8(ctl.caption);
            switch (ctl.kind) {
            case ControlKind::Label:
            case ControlKind::CheckBox:
            case ControlKind::RadioBox:
            case ControlKind::GroupBox:
                QCOMPARE(f.caption(name), caption);
                break;
            case ControlKind::Edit:
            case ControlKind::ComboBox:
            case ControlKind::SortedComboBox:
                if (name != u"DateEdit1" && name != u"ComboBox17")
                    QCOMPARE(f.text(name), caption);
                break;
            default:
                break;
            }
            if (ctl.kind == ControlKind::ComboBox || ctl.kind == ControlKind::SortedComboBox) {
                const QStringList items = Items(ctl);
                QCOMPARE(f.itemCount(name), items.size());
                for (int i = 0; i < items.size(); ++i)
                    QCOMPARE(f.item(name, i), items[i]);
            }
            if (ctl.kind == ControlKind::CheckBox || ctl.kind == ControlKind::RadioBox)
                QCOMPARE(f.ticked(name), bool(ctl.flags & Ticked));
            QCOMPARE(f.enabled(name), !(ctl.flags & Disabled));
            // Captions must fit: a box narrower than its text would clip the words.
            if (ctl.w == 0 && (ctl.kind == ControlKind::Label || ctl.kind == ControlKind::CheckBox))
                QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(name));
        }
    }

    // The commands and frames the window builds are the command table's: the
    // same names, captions, places and keys, and after start-up the same
    // enabled and shown states as the form without widgets started the same way.
    void everyCommandAsTabled()
    {
        TAForm1 w;
        kvtest::RuleDrive drive;
        for (const CommandSpec &cmd : FormCommands()) {
            const QString name = QString::fromLatin1(cmd.name);
            const QString caption = QString::fromUtf8(cmd.caption);
            const QString parent = cmd.parent ? QString::fromLatin1(cmd.parent) : QString();
            const QString keys = cmd.shortcut ? QString::fromLatin1(cmd.shortcut) : QString();
            QObject *o = w.findChild<QObject *>(name);
            QVERIFY2(o, qPrintable(name));
            bool on = true, shown = true;
            switch (cmd.kind) {
            case CommandKind::Menu: {
                auto *menu = qobject_cast<QMenu *>(o);
                QVERIFY2(menu, qPrintable(name));
                QCOMPARE(menu->title(), caption);
                QCOMPARE(menu->parentWidget() == w.menuBar() ? QString() : menu->parentWidget()->objectName(), parent);
                on = menu->isEnabled();
                shown = true;
                break;
            }
            case CommandKind::MenuItem: {
                auto *a = qobject_cast<QAction *>(o);
                QVERIFY2(a && a == w.action(name), qPrintable(name));
                QCOMPARE(a->text(), caption);
                QCOMPARE(a->parent()->objectName(), parent);
                QStringList shortcuts;
                for (const QKeySequence &k : a->shortcuts())
                    shortcuts << k.toString(QKeySequence::PortableText);
                QCOMPARE(shortcuts.join(QStringLiteral("; ")), keys);
                on = a->isEnabled();
                shown = a->isVisible();
                break;
            }
            case CommandKind::Button:
            case CommandKind::Panel: {
                QWidget *c = w.control(name);
                QVERIFY2(c && c == o, qPrintable(name));
                // On the window itself: its client area, or the frame the status bar is kept in.
                const QString holder = c->parentWidget()->objectName();
                if (parent.isEmpty())
                    QVERIFY2(!TableForm::Knows(holder), qPrintable(name));
                else
                    QCOMPARE(holder, parent);
                if (auto *b = qobject_cast<QToolButton *>(c)) {
                    QVERIFY2(cmd.kind == CommandKind::Button, qPrintable(name));
                    QCOMPARE(b->text(), caption);
                    QCOMPARE(b->shortcut().toString(QKeySequence::PortableText), keys);
                } else if (auto *l = qobject_cast<QLabel *>(c)) {
                    if (!caption.isEmpty())
                        QCOMPARE(l->text(), caption);
                }
                on = !c->testAttribute(Qt::WA_ForceDisabled);
                shown = !c->isHidden();
                break;
            }
            }
            QVERIFY2(on == drive.form.enabled(name), qPrintable(name));
            QVERIFY2(shown == drive.form.visible(name), qPrintable(name));
        }
        // Nothing the window names by itself is left out of the tables.
        for (QObject *o : w.findChildren<QObject *>()) {
            const QString name = o->objectName();
            const bool command = qobject_cast<QAction *>(o) ? w.action(name) != nullptr
                                                             : qobject_cast<QMenu *>(o) || w.control(name);
            if (command && !name.isEmpty() && name != u"ClientArea")
                QVERIFY2(TableForm::Knows(name), qPrintable(name));
        }
    }

    void startState()
    {
        const FixedClock clock(QDateTime(QDate(2012, 3, 5), QTime(14, 3, 7)));
        TAForm1 w(clock);
        Form &f = w.form();
        QCOMPARE(w.control(u"StatusPanel3")->property("text").toString(),
                 QStringLiteral(" Сегодня  понедельник  05.03.2012 г.  14:03:07"));
        QVERIFY(f.visible(u"GroupBox_Str"));
        QVERIFY(!f.visible(u"GroupBox_Put"));
        QVERIFY(!f.visible(u"Panel1"));
        QCOMPARE(f.text(u"ComboBox17"), QStringLiteral("ПД"));
        QCOMPARE(f.text(u"Edit1"), QStringLiteral("Стр."));
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("05.03.2012"));
        QVERIFY(f.enabled(u"Label73"));
        QVERIFY(f.ticked(u"RadioBox71"));
    }

    // The status bar as the progress display of long jobs.
    void progressInTheStatusBar()
    {
        TAForm1 w;
        QWidget *panel = w.control(u"StatusPanel1");
        auto *gauge = qobject_cast<QProgressBar *>(w.control(u"Gauge1"));
        QCOMPARE(panel->width(), 353);
        QCOMPARE(gauge->width(), 0);
        w.progress().begin(QStringLiteral("Процесс формирования"));
        QCOMPARE(panel->width(), 140);
        QCOMPARE(gauge->width(), 216);
        QCOMPARE(gauge->x(), 140);
        QCOMPARE(w.control(u"StatusPanel2")->x(), 356);
        QCOMPARE(panel->property("text").toString(), QStringLiteral("Процесс формирования"));
        QCOMPARE(gauge->value(), 0);
        w.progress().set(40);
        QCOMPARE(gauge->value(), 40);
        w.progress().set(150); // larger values show as full
        QCOMPARE(gauge->value(), 100);
        w.progress().end();
        QCOMPARE(panel->width(), 353);
        QCOMPARE(gauge->width(), 0);
        // The caption stays until the clock's next tick.
        QCOMPARE(panel->property("text").toString(), QStringLiteral("Процесс формирования"));
        w.Timer1Timer();
        QCOMPARE(panel->property("text").toString(), QStringLiteral("Неисправностей: 0"));
    }

    void radioGroupRunsOnlyTheTickedRule()
    {
        TAForm1 w;
        Form &f = w.form();
        f.setTicked(u"RadioBox72", true);
        QVERIFY(!f.ticked(u"RadioBox71"));
        QVERIFY(!f.enabled(u"Label73"));
        f.setTicked(u"RadioBox71", true);
        QVERIFY(!f.ticked(u"RadioBox72"));
        QVERIFY(f.enabled(u"Label73"));
    }

    // The entry rules as the window sets them off (the rules themselves are
    // tested on the form without widgets): a tick's click rule, a drop-down's
    // close, the context menu's "Удалить", the clock's choice of checklist,
    // "Далее" into the list, and a refusal's notice box and focus.
    void entryRulesThroughTheWidgets()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Form &f = w.form();
        qobject_cast<QAbstractButton *>(w.control(u"CheckBox311"))->click();
        QVERIFY(f.enabled(u"Edit311"));

        w.session().Members = {{QStringLiteral("Петров П.П."), QStringLiteral("ПЧ")}};
        f.setText(u"ComboBox7", QStringLiteral("Петров П.П."));
        Q_EMIT qobject_cast<ComboBox *>(w.control(u"ComboBox7"))->closedUp();
        QCOMPARE(f.text(u"Edit7"), QStringLiteral("ПЧ"));

        w.session().ExtraDefects = {{QStringLiteral("Замена рельса."), 3}};
        f.addItem(u"ComboBox_Dop", QStringLiteral("Замена рельса."));
        f.setText(u"ComboBox_Dop", QStringLiteral("Замена рельса."));
        w.action(u"MenuItem1")->trigger();
        QVERIFY(w.session().ExtraDefects.empty());

        f.setText(u"Edit1", QStringLiteral("2"));
        w.Timer1Timer();
        QVERIFY(f.visible(u"GroupBox_Put"));
        QVERIFY(!f.visible(u"GroupBox_Str"));

        for (const auto &[name, text] : std::initializer_list<std::pair<const char16_t *, const char16_t *>>{
                 {u"DateEdit1", u"14.04.2015"}, {u"ComboBoxNO", u"12"}, {u"ComboBox2", u"Станция"},
                 {u"Edit6", u"Петров"}, {u"Edit1", u"Стр.5"}})
            f.setText(name, QString::fromUtf16(text));
        f.setTicked(u"CheckBox131", true);
        w.DaleeClick();
        QCOMPARE(kvtest::ListModel(w)->rowCount(), 1);

        // The place is back to "Стр.": the next press is refused.
        f.setTicked(u"CheckBox131", true);
        f.setFocus(u"ComboBox2");
        kvtest::NoticeCatcher notices;
        w.DaleeClick();
        QCOMPARE(notices.texts, QStringList{QStringLiteral("Отсутствует место недостатков.")});
        QCOMPARE(notices.titles, QStringList{QStringLiteral("Внимание")});
        QCOMPARE(w.focusWidget(), w.control(u"Edit1"));
        QCOMPARE(kvtest::ListModel(w)->rowCount(), 1);
    }

    void refusesTextAnActFileCannotHold()
    {
        TAForm1 w;
        auto *edit = qobject_cast<QLineEdit *>(w.control(u"Edit6"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("Иванов"));
        edit->setFocus();
        edit->end(false);
        // Greek omega has no Windows-1251 code: typed or pasted, it is refused.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("\u03A9"), Qt::NoModifier);
        edit->insert(QStringLiteral("\u03A9"));
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("ё"), Qt::NoModifier);
        QCOMPARE(edit->text(), QStringLiteral("Ивановё"));
    }

    void grabShowsTheForm()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage shot = w.grab().toImage();
        QCOMPARE(shot.width(), w.width());
        // The picture is not blank: the captions and frames put many colours on it.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        const QString out = qEnvironmentVariable("KV_GRAB_TO");
        if (!out.isEmpty())
            QVERIFY(shot.save(out));
    }
};

KV_TEST_MAIN(TestWindow, QApplication)
#include "tst_window.moc"
