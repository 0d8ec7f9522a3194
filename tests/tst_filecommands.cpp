// karvelon-test: gui
// Saving, opening and starting acts through the window's commands, with the
// files on disk: names, the settings beside them, failures that lose nothing.
#include "app/Osnovn_Unit.h"
#include "model/actfile.h"
#include "entry/filecommands.h"
#include "model/settingsfile.h"
#include "model/storage.h"
#include "noticecatcher.h"
#include "testenv.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

using namespace kv;

namespace {

QString actsDir() { return QDir::homePath() + QStringLiteral("/Documents/Карвелон"); }
QString settingsFile() { return QDir::homePath() + QStringLiteral("/config/karvelon/Nastr.ini"); }

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void cleanHome()
{
    QDir(actsDir()).removeRecursively();
    QDir(QDir::homePath() + QStringLiteral("/config/karvelon")).removeRecursively();
    QFile::remove(actsDir());
    QFile::remove(QDir::homePath() + QStringLiteral("/config/karvelon"));
}

// One place with two defects on the switch checklist.
void enterPlace(TAForm1 &w, const QString &section, const QString &date, const QString &place)
{
    Form &f = w.form();
    f.setText(u"DateEdit1", date);
    f.setText(u"ComboBoxNO", section);
    f.setText(u"ComboBox2", QStringLiteral("Лида"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
    f.setText(u"Edit1", place);
    f.setTicked(u"CheckBox131", true);
    f.setTicked(u"CheckBox128", true);
    w.DaleeClick();
}

} // namespace

class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { cleanHome(); }
    void cleanupTestCase() { cleanHome(); }

    void saveNamesTheActFromTheHeader()
    {
        TAForm1 w;
        kvtest::NoticeCatcher notices;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        w.Soh_menClick();
        const QString first = actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(!w.session().State.Modified);
        QVERIFY(w.session().State.CurrentActPath.isEmpty());

        // A new act has no path: a changed date writes a second file and keeps the first.
        w.form().setText(u"DateEdit1", QStringLiteral("06.03.2012"));
        w.Soh_menClick();
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(actsDir() + QStringLiteral("/ПД-3 06.03.2012.cod")));

        const ActReadResult r = ReadActFile(first);
        QVERIFY(!r.Fault);
        QCOMPARE(r.Header.Texts[HeaderField::Section], QStringLiteral("3"));
        QCOMPARE(r.Defects, w.session().Defects);
        QVERIFY(notices.texts.isEmpty());
    }

    void emptyListWritesOnlySettings()
    {
        TAForm1 w;
        w.session().State.CurrentActPath = QStringLiteral("/somewhere/ПД-1 01.01.2012.cod");
        w.Soh_menClick();
        w.New_MenClick();
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(QDir(actsDir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(w.session().State.CurrentActPath, QStringLiteral("/somewhere/ПД-1 01.01.2012.cod"));
    }

    void mergedListIsNeverSaved()
    {
        TAForm1 w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        w.session().State.CurrentActPath = MergedListMarker;
        QVERIFY(SaveState(w.form(), w.session(), true));
        QVERIFY(!QFile::exists(settingsFile()));
        QVERIFY(QDir(actsDir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
    }

    void newSavesAndEmptiesKeepingTheHeader()
    {
        TAForm1 w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        w.New_MenClick();
        QVERIFY(w.session().Defects.empty());
        QVERIFY(QFile::exists(actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        QCOMPARE(w.form().text(u"ComboBoxNO"), QStringLiteral("3"));
        QCOMPARE(w.form().text(u"Edit1"), QStringLiteral("Стр."));
    }

    void openedActIsWrittenBackByteForByte()
    {
        QString path;
        {
            TAForm1 w;
            enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
            w.Soh_menClick();
            path = actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        }
        const QByteArray saved = bytesOf(path);
        TAForm1 w;
        Form &f = w.form();
        LoadActFile(f, w.session(), path, true);
        QCOMPARE(f.text(u"ComboBoxNO"), QStringLiteral("3"));
        QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("Лида"));
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("05.03.2012"));
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        QVERIFY(w.session().State.ActOpen && w.session().State.ListHandled);
        QVERIFY(!w.action(u"UDal_L1")->isEnabled());
        w.Soh_menClick();
        QCOMPARE(bytesOf(path), saved);

        // Written back to its own file whatever the header says now.
        f.setText(u"DateEdit1", QStringLiteral("07.03.2012"));
        w.Soh_menClick();
        QVERIFY(!QFile::exists(actsDir() + QStringLiteral("/ПД-3 07.03.2012.cod")));
        QCOMPARE(ReadActFile(path).Header.Texts[HeaderField::Date], QStringLiteral("07.03.2012"));
    }

    void loadAppendsWhenNotClearing()
    {
        TAForm1 w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        w.Soh_menClick();
        const QString path = actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        enterPlace(w, QStringLiteral("4"), QStringLiteral("06.03.2012"), QStringLiteral("Стр.7"));
        QCOMPARE(w.session().Defects.size(), std::size_t(4));
        LoadActFile(w.form(), w.session(), path, false);
        QCOMPARE(w.session().Defects.size(), std::size_t(6));
        QCOMPARE(w.form().text(u"ComboBoxNO"), QStringLiteral("3"));
    }

    void missingOrDamagedActIsToldAndKeepsWhatWasRead()
    {
        TAForm1 w;
        kvtest::NoticeCatcher notices;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        w.Soh_menClick();
        const QString path = actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");

        const QString missing = actsDir() + QStringLiteral("/нет такого.cod");
        LoadActFile(w.form(), w.session(), missing, true);
        QCOMPARE(w.session().State.CurrentActPath, missing);
        QCOMPARE(w.session().Defects.size(), std::size_t(2)); // nothing replaced
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY(notices.last().contains(QStringLiteral("нет такого.cod")));

        // Cut inside the second item: the first item survives, one notice names the file.
        QByteArray bytes = bytesOf(path);
        const QString damaged = actsDir() + QStringLiteral("/ПД-9 01.01.2013.cod");
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() - 5));
        out.close();
        LoadActFile(w.form(), w.session(), damaged, true);
        QCOMPARE(w.session().Defects.size(), std::size_t(1));
        QCOMPARE(notices.texts.size(), 2);
        QVERIFY(notices.last().contains(QStringLiteral("ПД-9 01.01.2013.cod")));
        QVERIFY2(notices.last().count(QStringLiteral("ПД-9")) == 1, qPrintable(notices.last()));
    }

    void badHeaderTextsNeverLeaveTheActsFolder_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("control");
        const QString no = QStringLiteral("Номер околотка"), date = QStringLiteral("05.03.2012");
        QTest::newRow("slash in section") << QStringLiteral("../x") << date << no << QStringLiteral("ComboBoxNO");
        QTest::newRow("backslash") << QStringLiteral("1\\2") << date << no << QStringLiteral("ComboBoxNO");
        QTest::newRow("empty section") << QString() << date << no << QStringLiteral("ComboBoxNO");
        QTest::newRow("date cleared after entry") << QStringLiteral("3") << QString() << QStringLiteral("Дата проверки")
                                                 << QStringLiteral("DateEdit1");
    }
    void badHeaderTextsNeverLeaveTheActsFolder()
    {
        QFETCH(QString, section);
        QFETCH(QString, date);
        QFETCH(QString, field);
        QFETCH(QString, control);
        TAForm1 w;
        kvtest::NoticeCatcher notices;
        w.show();
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        w.form().setText(u"ComboBoxNO", section);
        w.form().setText(u"DateEdit1", date);
        w.Soh_menClick();
        // The cursor is put into the field at fault.
        QWidget *faulty = w.control(control);
        QVERIFY(w.focusWidget() == faulty || faulty->isAncestorOf(w.focusWidget()));
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY2(notices.last().contains(field), qPrintable(notices.last()));
        QVERIFY(QDir(actsDir()).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Documents")).entryList(QDir::Files).isEmpty());
        QVERIFY(w.session().State.Modified);
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
    }

    void failedSaveKeepsTheActAndTheOldFile()
    {
        TAForm1 w;
        kvtest::NoticeCatcher notices;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The act's own path lies below a regular file: the write must fail.
        QDir().mkpath(actsDir());
        QFile blocker(actsDir() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w.session().State.CurrentActPath = blocker.fileName() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QVERIFY(!SaveState(w.form(), w.session(), true));
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY(notices.last().startsWith(QStringLiteral("Акт не сохранён")));
        QVERIFY(w.session().State.Modified);
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
    }

    void unwritableSettingsDoNotStopTheAct()
    {
        TAForm1 w;
        kvtest::NoticeCatcher notices;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The settings folder is taken by a regular file.
        QFile blocker(QDir::homePath() + QStringLiteral("/config/karvelon"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(SaveState(w.form(), w.session(), false));
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY(notices.last().startsWith(QStringLiteral("Настройки не сохранены")));
        QVERIFY(QFile::exists(actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        QVERIFY(!w.session().State.Modified);
    }

    void settingsFeedTheDropDownsAtStartUp()
    {
        Settings v;
        v.ChairName = QStringLiteral("сидоров");
        v.ChairTitle = QStringLiteral("ПЧ");
        v.Members = {{QStringLiteral("иванов"), QStringLiteral("ПЧУ")}, {QStringLiteral("Бобров"), QStringLiteral("ПД")}};
        v.Stations = {{QStringLiteral("Петров"), QStringLiteral("12"), QStringLiteral("Лида")},
                      {QStringLiteral("Козлов"), QStringLiteral("3"), QStringLiteral("Гродно")}};
        v.ExtraDefects = {{QStringLiteral("Убрать мусор."), 7}, {QStringLiteral("Заменить рельс."), 30}};
        v.Skin = 3;
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QVERIFY(WriteSettingsFile(settingsFile(), v));

        TAForm1 w;
        Form &f = w.form();
        QCOMPARE(f.text(u"Edit4"), QStringLiteral("Сидоров"));
        QCOMPARE(f.text(u"Edit5"), QStringLiteral("ПЧ"));
        QCOMPARE(f.itemCount(u"ComboBox7"), 2);
        QCOMPARE(f.item(u"ComboBox7", 0), QStringLiteral("Бобров"));
        QCOMPARE(f.item(u"ComboBox8", 1), QStringLiteral("Иванов"));
        QCOMPARE(f.itemCount(u"ComboBoxNO"), 2);
        QCOMPARE(f.item(u"ComboBox_Dop", 0), QStringLiteral("Заменить рельс."));
        QCOMPARE(f.item(u"ComboBox_Dop", 1), QStringLiteral("Убрать мусор."));
        QCOMPARE(w.session().State.SkinIndex, 3);
        QCOMPARE(w.session().Stations.size(), std::size_t(2));
    }

    void damagedSettingsStillStart()
    {
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QFile f(settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("00" "0400036162"));  // mode, then a name cut short
        f.close();
        kvtest::NoticeCatcher notices;
        TAForm1 w;
        QTRY_COMPARE(notices.texts.size(), 1);
        // The sentence once, whole: the reader's words, not wrapped again.
        QCOMPARE(notices.last(), QStringLiteral("Файл настроек «%1» повреждён: данные обрываются в имени "
                                                "председателя комиссии; прочитанное до повреждения сохранено.")
                                     .arg(settingsFile()));
        QVERIFY(w.form().visible(u"GroupBox_Str"));
    }

    void closeQuestion()
    {
        TAForm1 w;
        w.show();
        kvtest::NoticeCatcher answers(QMessageBox::Cancel);
        QVERIFY(w.FormCloseQuery()); // nothing entered: no question
        QVERIFY(answers.texts.isEmpty());
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        QVERIFY(!w.FormCloseQuery());
        QCOMPARE(answers.last(), QStringLiteral("Сохранить данные до закрытия?"));
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        answers.setButton(QMessageBox::Yes);
        QVERIFY(w.FormCloseQuery());
        QVERIFY(QFile::exists(actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
    }

    void cancelledOpenChangesNothing()
    {
        TAForm1 w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The unsaved act is asked about first ("Нет": it may go), then the dialog is cancelled.
        kvtest::NoticeCatcher answers(QMessageBox::No);
        QString title;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                d->reject();
            }
        });
        cancel.start(20);
        w.Otk_FailClick();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("Сохранить данные до закрытия?")});
        QCOMPARE(title, QStringLiteral("Открыть фаил"));
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        QVERIFY(w.session().State.CurrentActPath.isEmpty());
        QCOMPARE(w.form().text(u"ComboBoxNO"), QStringLiteral("3"));
    }

    void openPicksAnActAndLocksTheHeader()
    {
        {
            TAForm1 w;
            enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
            w.Soh_menClick();
        }
        TAForm1 w;
        const QString path = actsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        // Answers the dialog once it is up; gives up rather than hang if it stays open.
        QTimer answer;
        int tries = 0;
        connect(&answer, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (tries++ < 200) {
                // The dialog lists its folder in the background; pick once the file is listed.
                if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(QFileInfo(path).fileName());
                if (!d->selectedFiles().isEmpty())
                    static_cast<QDialog *>(d)->done(QDialog::Accepted);
            } else {
                d->reject();
            }
        });
        answer.start(20);
        w.Otk_FailClick();
        QCOMPARE(w.session().State.CurrentActPath, path);
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        Form &f = w.form();
        QVERIFY(!f.enabled(u"ComboBoxNO") && !f.enabled(u"Edit4") && !f.enabled(u"Edit6"));
        QVERIFY(f.enabled(u"DateEdit1") && f.enabled(u"ComboBox2"));
    }
};

KV_TEST_MAIN(TestFileCommands, QApplication)
#include "tst_filecommands.moc"
