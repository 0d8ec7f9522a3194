// karvelon-test: gui
// Nothing is lost without a question: the close question before anything
// drops defects that are on no disk (closing, "Выход", "Открыть"), and the
// question before a new act is saved over an existing act of the same name.
// Real windows, real files in a temporary home; the boxes are answered as a
// user would.
#include "app/Osnovn_Unit.h"
#include "app/statusbar.h"
#include "app/listpanel.h"
#include "entry/actcommands.h"
#include "entry/filecommands.h"
#include "model/actfile.h"
#include "model/clock.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace kv;
using kvtest::ActsDir;
using kvtest::CleanHome;
using kvtest::RuleDrive;

namespace {

QString actPath(const QString &name) { return ActsDir() + u'/' + name; }

// An act on disk with `count` defects at place «Старое N».
void writeAct(const QString &name, int count, const QString &section = QStringLiteral("3"),
              const QString &date = QStringLiteral("05.03.2012"))
{
    QDir().mkpath(ActsDir());
    ActHeader h;
    h.Texts[HeaderField::Date] = date;
    h.Texts[HeaderField::Section] = section;
    h.Texts[HeaderField::Station] = QStringLiteral("Лида");
    h.Texts[HeaderField::Master] = QStringLiteral("Петров");
    DefectList list;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Старое %1").arg(i + 1);
        r.Kind = 1;
        r.DueDate = *ParseDate(date) + 21;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = section;
        list.push_back(r);
    }
    QVERIFY(WriteActFile(actPath(name), h, list));
}

// The acts on disk, each with its number of defects ("ПД-3 05.03.2012.cod:2").
QStringList actsOnDisk()
{
    QStringList out;
    for (const QString &name : QDir(ActsDir()).entryList({QStringLiteral("*.cod")}, QDir::Files, QDir::Name)) {
        const ActReadResult r = ReadActFile(actPath(name));
        out << name + u':' + (r.Fault ? QStringLiteral("повреждён") : QString::number(r.Defects.size()));
    }
    return out;
}

// One place with two defects on the switch checklist, in the window or on the
// form without widgets.
void fillPlace(Form &f, const QString &date)
{
    f.setText(u"DateEdit1", date);
    f.setText(u"ComboBoxNO", QStringLiteral("3"));
    f.setText(u"ComboBox2", QStringLiteral("Лида"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
    f.setText(u"Edit1", QStringLiteral("Стр.5"));
    f.setTicked(u"CheckBox131", true);
    f.setTicked(u"CheckBox128", true);
}
void enterPlace(TAForm1 &w, const QString &date = QStringLiteral("05.03.2012"))
{
    fillPlace(w.form(), date);
    w.DaleeClick();
}
void enterPlace(RuleDrive &w, const QString &date = QStringLiteral("05.03.2012"))
{
    fillPlace(w.form, date);
    w.DaleeClick();
}

// Picks the file in the open dialog once it shows (the dialog lists its folder in the background).
class OpenDialogAnswer : public QObject {
public:
    explicit OpenDialogAnswer(QString fileName) : m_fileName(std::move(fileName))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown = true;
            if (m_tries++ < 200) {
                if (auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(m_fileName);
                if (!d->selectedFiles().isEmpty())
                    static_cast<QDialog *>(d)->done(QDialog::Accepted);
            } else {
                d->reject();
            }
        });
        m_timer.start(20);
    }
    bool shown = false;

private:
    QString m_fileName;
    QTimer m_timer;
    int m_tries = 0;
};

QString status(TAForm1 &w) { return qobject_cast<QLabel *>(w.control(u"StatusPanel1"))->text(); }

} // namespace

Q_DECLARE_METATYPE(kv::ExistingActAnswer)

class TestSaveQuestions : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        CleanHome();
        writeAct(QStringLiteral("ПД-5 01.02.2012.cod"), 1, QStringLiteral("5"), QStringLiteral("01.02.2012"));
        writeAct(QStringLiteral("ПД-7 01.02.2012.cod"), 1, QStringLiteral("7"), QStringLiteral("01.02.2012"));
    }
    void cleanupTestCase() { CleanHome(); }

    // Every way the list can be dropped, in every state, with every answer:
    // the question, the window, the list and the acts on disk afterwards.
    void droppingTheList_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<int>("listAfter");
        QTest::addColumn<QStringList>("acts");
        const QString five = QStringLiteral("ПД-5 01.02.2012.cod:1"), seven = QStringLiteral("ПД-7 01.02.2012.cod:1");
        const QString first = QStringLiteral("ПД-3 05.03.2012.cod:2"), second = QStringLiteral("ПД-3 06.03.2012.cod:2");
        const auto Yes = QMessageBox::Yes, No = QMessageBox::No, Cancel = QMessageBox::Cancel;
        using L = QStringList;
        // A new act, never saved.
        QTest::newRow("close new Да") << QStringLiteral("close") << QStringLiteral("new") << Yes << true << false << 0 << L{first, five, seven};
        QTest::newRow("close new Нет") << QStringLiteral("close") << QStringLiteral("new") << No << true << false << 2 << L{five, seven};
        QTest::newRow("close new Отмена") << QStringLiteral("close") << QStringLiteral("new") << Cancel << true << true << 2 << L{five, seven};
        QTest::newRow("exit new Да") << QStringLiteral("exit") << QStringLiteral("new") << Yes << true << false << 2 << L{first, five, seven};
        QTest::newRow("exit new Отмена") << QStringLiteral("exit") << QStringLiteral("new") << Cancel << true << true << 2 << L{five, seven};
        QTest::newRow("open new Да") << QStringLiteral("open") << QStringLiteral("new") << Yes << true << true << 1 << L{first, five, seven};
        QTest::newRow("open new Нет") << QStringLiteral("open") << QStringLiteral("new") << No << true << true << 1 << L{five, seven};
        QTest::newRow("open new Отмена") << QStringLiteral("open") << QStringLiteral("new") << Cancel << true << true << 2 << L{five, seven};
        // "Новый" saved the first act; one more place was entered since.
        QTest::newRow("exit after New Да") << QStringLiteral("exit") << QStringLiteral("after New") << Yes << true << false << 2
                                           << L{first, second, five, seven};
        QTest::newRow("exit after New Нет") << QStringLiteral("exit") << QStringLiteral("after New") << No << true << false << 2
                                            << L{first, five, seven};
        QTest::newRow("exit after New Отмена") << QStringLiteral("exit") << QStringLiteral("after New") << Cancel << true << true << 2
                                               << L{first, five, seven};
        QTest::newRow("close after New Отмена") << QStringLiteral("close") << QStringLiteral("after New") << Cancel << true << true << 2
                                                << L{first, five, seven};
        QTest::newRow("open after New Да") << QStringLiteral("open") << QStringLiteral("after New") << Yes << true << true << 1
                                           << L{first, second, five, seven};
        // An act opened from its file, one more place entered.
        QTest::newRow("open changed Да") << QStringLiteral("open") << QStringLiteral("opened, changed") << Yes << true << true << 1
                                         << L{QStringLiteral("ПД-5 01.02.2012.cod:3"), seven};
        QTest::newRow("open changed Нет") << QStringLiteral("open") << QStringLiteral("opened, changed") << No << true << true << 1 << L{five, seven};
        QTest::newRow("open changed Отмена") << QStringLiteral("open") << QStringLiteral("opened, changed") << Cancel << true << true << 3
                                             << L{five, seven};
        QTest::newRow("exit changed Да") << QStringLiteral("exit") << QStringLiteral("opened, changed") << Yes << true << false << 3
                                         << L{QStringLiteral("ПД-5 01.02.2012.cod:3"), seven};
        // Nothing on screen that is not on disk: no question.
        QTest::newRow("exit opened") << QStringLiteral("exit") << QStringLiteral("opened") << Cancel << false << false << 1 << L{five, seven};
        QTest::newRow("open opened") << QStringLiteral("open") << QStringLiteral("opened") << Cancel << false << true << 1 << L{five, seven};
        QTest::newRow("exit saved") << QStringLiteral("exit") << QStringLiteral("saved") << Cancel << false << false << 2 << L{first, five, seven};
    }
    void droppingTheList()
    {
        QFETCH(QString, command);
        QFETCH(QString, state);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, asked);
        QFETCH(bool, stillOpen);
        QFETCH(int, listAfter);
        QFETCH(QStringList, acts);

        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (state == u"new") {
            enterPlace(w);
        } else if (state == u"after New") {
            enterPlace(w);
            w.New_MenClick();
            enterPlace(w, QStringLiteral("06.03.2012"));
        } else if (state.startsWith(u"opened")) {
            OpenAct(w.form(), w.session(), actPath(QStringLiteral("ПД-5 01.02.2012.cod")));
            if (state == u"opened, changed")
                enterPlace(w, QStringLiteral("01.02.2012"));
        } else if (state == u"saved") {
            enterPlace(w);
            w.Soh_menClick();
        }
        const std::size_t before = w.session().Defects.size();

        kvtest::NoticeCatcher answers(answer);
        OpenDialogAnswer dialog(QStringLiteral("ПД-7 01.02.2012.cod"));
        if (command == u"close")
            w.close();
        else if (command == u"exit")
            w.ExittClick();
        else
            w.Otk_FailClick();

        QCOMPARE(answers.texts, asked ? QStringList{QStringLiteral("Сохранить данные до закрытия?")} : QStringList());
        if (asked)
            QCOMPARE(answers.buttonTexts.first(),
                     (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
        QCOMPARE(w.isVisible(), stillOpen);
        // The dialog comes only after the question let the command go on.
        QCOMPARE(dialog.shown, command == u"open" && !(asked && answer == QMessageBox::Cancel));
        if (stillOpen)
            QCOMPARE(int(w.session().Defects.size()), listAfter);
        else if (answer != QMessageBox::Yes)
            QCOMPARE(w.session().Defects.size(), before); // nothing cleared on the way out
        QCOMPARE(actsOnDisk(), acts);
    }

    // The question comes exactly when something would be lost: never for an
    // empty list that no file holds (after a look, a "Далее" that recorded
    // nothing, a list already dropped), always after rows of a saved act
    // were deleted; deleting every row and saving leaves an act with none.
    void questionOnlyWhenSomethingIsLost_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("command"); // what follows the state
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("onDisk"); // the act ПД-3 05.03.2012 afterwards ("-": none)
        QTest::newRow("look chosen, exit") << QStringLiteral("look") << QStringLiteral("exit") << false << QStringLiteral("-");
        QTest::newRow("look chosen, switch") << QStringLiteral("look") << QStringLiteral("switch") << false << QStringLiteral("-");
        QTest::newRow("nothing recorded, exit") << QStringLiteral("empty Далее") << QStringLiteral("exit") << false
                                                << QStringLiteral("-");
        QTest::newRow("nothing recorded, switch") << QStringLiteral("empty Далее") << QStringLiteral("switch") << false
                                                  << QStringLiteral("-");
        QTest::newRow("after Нет, switch back") << QStringLiteral("dropped by Нет") << QStringLiteral("switch") << false
                                                << QStringLiteral("-");
        QTest::newRow("after Нет, exit") << QStringLiteral("dropped by Нет") << QStringLiteral("exit") << false
                                         << QStringLiteral("-");
        QTest::newRow("row deleted, exit") << QStringLiteral("row deleted") << QStringLiteral("exit") << true
                                           << QStringLiteral("1");
        QTest::newRow("every row deleted, exit") << QStringLiteral("all deleted") << QStringLiteral("exit") << true
                                                 << QStringLiteral("0");
        QTest::newRow("every row deleted, save") << QStringLiteral("all deleted") << QStringLiteral("save") << false
                                                 << QStringLiteral("0");
    }
    void questionOnlyWhenSomethingIsLost()
    {
        QFETCH(QString, state);
        QFETCH(QString, command);
        QFETCH(bool, asked);
        QFETCH(QString, onDisk);
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        kvtest::NoticeCatcher answers(QMessageBox::Yes);
        if (state == u"look") {
            QTimer::singleShot(50, this, [] {
                if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    dialog->accept();
            });
            w.Vib_SkinClick();
        } else if (state == u"empty Далее") {
            w.form().setText(u"Edit1", QStringLiteral("Стр.5"));
            w.DaleeClick(); // nothing ticked
            answers.texts.clear();
        } else if (state == u"dropped by Нет") {
            enterPlace(w);
            answers.setButton(QMessageBox::No);
            w.DisprClick();
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Сохранить данные до закрытия?")});
            answers.texts.clear();
            answers.setButton(QMessageBox::Yes);
        } else {
            enterPlace(w);
            w.Soh_menClick();
            w.Pred_SmotrClick();
            w.list().selectRow(0);
            w.list().UDal_L1Click();
            if (state == u"all deleted") {
                w.list().selectRow(0);
                w.list().UDal_L1Click();
                QVERIFY(w.session().Defects.empty());
            }
            w.ExittClick(); // "Назад": the preview ends
            QVERIFY(w.isVisible());
        }
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(u'|')));

        if (command == u"exit")
            w.ExittClick();
        else if (command == u"switch")
            w.DisprClick();
        else
            w.Soh_menClick();
        QCOMPARE(answers.texts,
                 asked ? QStringList{QStringLiteral("Сохранить данные до закрытия?")} : QStringList());
        const QString path = actPath(QStringLiteral("ПД-3 05.03.2012.cod"));
        if (onDisk == u"-") {
            QVERIFY(!QFile::exists(path));
        } else {
            const ActReadResult r = ReadActFile(path);
            QVERIFY2(!r.Fault, qPrintable(r.message()));
            QCOMPARE(int(r.Defects.size()), onDisk.toInt());
            QCOMPARE(r.Header.Texts[HeaderField::Station], QStringLiteral("Лида"));
        }
    }

    // A new act saved under the name of an existing act: add to it, replace
    // it, or leave both as they are. Nothing is replaced without "Заменить".
    void existingActOfTheSameName_data()
    {
        QTest::addColumn<ExistingActAnswer>("answer");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<int>("listAfter");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("statusBar"); // the message shown, if any
        const QString saved = QStringLiteral("Акт сохранён: ПД-3 05.03.2012.cod");
        const auto Append = ExistingActAnswer::Append, Replace = ExistingActAnswer::Replace;
        QTest::newRow("Добавить") << Append << false << QStringLiteral("3+2") << 5 << QString() << saved;
        QTest::newRow("Заменить") << Replace << false << QStringLiteral("2") << 2 << QString() << saved;
        QTest::newRow("Отмена") << ExistingActAnswer::Cancel << false << QStringLiteral("3") << 2 << QString()
                                << QString();
        QTest::newRow("Добавить to a damaged act")
            << Append << true << QStringLiteral("damaged") << 2
            << QStringLiteral("Недостатки не добавлены: акт «%1» не удалось прочитать целиком: файл повреждён")
            << QString();
        QTest::newRow("Заменить a damaged act") << Replace << true << QStringLiteral("2") << 2 << QString() << saved;
    }
    void existingActOfTheSameName()
    {
        QFETCH(ExistingActAnswer, answer);
        QFETCH(bool, damaged);
        QFETCH(QString, onDisk);
        QFETCH(int, listAfter);
        QFETCH(QString, notice);
        QFETCH(QString, statusBar);
        const QString path = actPath(QStringLiteral("ПД-3 05.03.2012.cod"));
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 3);
        if (damaged) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.resize(f.size() - 5);
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();

        RuleDrive w(QDate(2012, 3, 5));
        enterPlace(w);
        w.form.existingActAnswers = {answer};
        w.Soh_menClick();

        // Both headers agree: no note, and no third way offered.
        QCOMPARE(w.form.questions, QStringList{QStringLiteral("askExistingAct ПД-3 05.03.2012.cod|")});
        QCOMPARE(int(w.session.Defects.size()), listAfter);
        QCOMPARE(w.form.statuses, statusBar.isEmpty() ? QStringList() : QStringList{statusBar});
        if (notice.isEmpty()) {
            QCOMPARE(w.form.noticeTexts(), QStringList());
        } else {
            QCOMPARE(w.form.notices.size(), 1);
            QVERIFY2(w.form.notices[0].text.startsWith(notice.arg(path)), qPrintable(w.form.notices[0].text));
        }
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        const QByteArray after = now.readAll();
        if (onDisk == u"damaged" || onDisk == u"3") {
            QCOMPARE(after, before); // kept byte for byte
            QVERIFY(w.session.State.Modified);
            return;
        }
        const ActReadResult r = ReadActFile(path);
        QVERIFY(!r.Fault);
        QCOMPARE(r.Defects, w.session.Defects);
        if (onDisk == u"3+2") {
            QCOMPARE(r.Defects.size(), std::size_t(5));
            QCOMPARE(r.Defects[0].Place, QStringLiteral("Старое 1")); // the existing act first
            QCOMPARE(r.Defects[4].Place, QStringLiteral("Стр.5"));
        } else {
            QCOMPARE(r.Defects.size(), std::size_t(2));
        }
        QVERIFY(!w.session.State.Modified);

        // Saved again, the act goes to its own file without a question: nothing doubled.
        w.form.questions.clear();
        w.form.notices.clear();
        w.Soh_menClick();
        QCOMPARE(w.form.questions, QStringList());
        QCOMPARE(w.form.noticeTexts(), QStringList());
        QCOMPARE(ReadActFile(path).Defects.size(), std::size_t(listAfter));
    }

    // The question of a new act saved over an existing one, as the window asks it.
    void existingActBox()
    {
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 3);
        TAForm1 w;
        enterPlace(w);
        kvtest::NoticeCatcher answers;
        answers.setButtonText(QStringLiteral("Отмена"));
        w.Soh_menClick();
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts[0].contains(QStringLiteral("«ПД-3 05.03.2012.cod» уже есть")), qPrintable(answers.texts[0]));
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Внимание")});
        QCOMPARE(answers.buttonTexts.value(0),
                 (QStringList{QStringLiteral("Добавить"), QStringLiteral("Заменить"), QStringLiteral("Отмена")}));
        QCOMPARE(status(w), QStringLiteral("Неисправностей: 2"));
        QCOMPARE(int(w.session().Defects.size()), 2);
    }

    // The inspector's day that lost 30 records: "Новый" keeps the header, so
    // the next act of the same section and day meets the first one on save.
    void nextActOfTheSameDay()
    {
        RuleDrive w;
        for (int place = 0; place < 3; ++place)
            enterPlace(w);
        w.New_MenClick();
        QCOMPARE(w.form.questions, QStringList()); // the first save of the day asks nothing
        enterPlace(w);
        w.form.existingActAnswers = {ExistingActAnswer::Append};
        w.New_MenClick();
        QCOMPARE(w.form.questions.size(), 1);
        QCOMPARE(ReadActFile(actPath(QStringLiteral("ПД-3 05.03.2012.cod"))).Defects.size(), std::size_t(8));
        QVERIFY(w.session.Defects.empty());

        // "Да" to the close question goes through the same question; "Отмена" there keeps the window.
        enterPlace(w);
        w.form.saveFirstAnswers = {SaveAnswer::Save};
        w.form.existingActAnswers = {ExistingActAnswer::Cancel};
        QVERIFY(!w.FormCloseQuery());
        QCOMPARE(w.form.questions.size(), 3);
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        QCOMPARE(ReadActFile(actPath(QStringLiteral("ПД-3 05.03.2012.cod"))).Defects.size(), std::size_t(8));
    }

    // Saving says so in the status bar, and the clock's ticks leave the message
    // there a few seconds; the title names the act and marks unsaved changes.
    void savingIsShown()
    {
        FixedClock clock(QDateTime(QDate(2012, 3, 5), QTime(9, 0, 0)));
        TAForm1 w(clock);
        QCOMPARE(w.windowTitle(), QStringLiteral("Карвелон 1.2"));
        enterPlace(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Новый акт* — Карвелон 1.2"));
        w.Soh_menClick();
        const QString saved = QStringLiteral("Акт сохранён: ПД-3 05.03.2012.cod");
        QCOMPARE(status(w), saved);
        QCOMPARE(w.windowTitle(), QStringLiteral("ПД-3 05.03.2012.cod — Карвелон 1.2"));
        for (int second : {0, 2, StatusBar::HoldSeconds - 1}) {
            clock.set(QDateTime(QDate(2012, 3, 5), QTime(9, 0, second)));
            w.Timer1Timer();
            QCOMPARE(status(w), saved);
        }
        clock.set(QDateTime(QDate(2012, 3, 5), QTime(9, 0, StatusBar::HoldSeconds)));
        w.Timer1Timer();
        QCOMPARE(status(w), QStringLiteral("Неисправностей: 2"));

        enterPlace(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("ПД-3 05.03.2012.cod* — Карвелон 1.2"));
        w.New_MenClick();
        QCOMPARE(w.windowTitle(), QStringLiteral("Карвелон 1.2"));

        w.live().openAt(actPath(QStringLiteral("ПД-7 01.02.2012.cod")));
        QCOMPARE(w.windowTitle(), QStringLiteral("ПД-7 01.02.2012.cod — Карвелон 1.2"));
    }
};

KV_TEST_MAIN(TestSaveQuestions, QApplication)
#include "tst_savequestions.moc"
