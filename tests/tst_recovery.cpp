// karvelon-test: gui
// The unsaved act is kept in the state folder after every change of the
// list, and a save or a clean close lets it go; at start it is offered back
// with one question. The real window, offscreen; the boxes answered as a user would.
#include "app/Osnovn_Unit.h"
#include "app/listpanel.h"
#include "entry/recovery.h"
#include "form/formtable.h"
#include "model/actfile.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kv;
using kvtest::ActsDir;

namespace {

void cleanHome()
{
    kvtest::CleanHome();
    RemoveRecovery();
}

// One place with two defects on the switch checklist.
void enterPlace(TAForm1 &w, const QString &place)
{
    Form &f = w.form();
    f.setText(u"DateEdit1", QStringLiteral("05.03.2012"));
    f.setText(u"ComboBoxNO", QStringLiteral("3"));
    f.setText(u"ComboBox2", QStringLiteral("Лида"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
    f.setText(u"Edit1", place);
    f.setTicked(u"CheckBox131", true);
    f.setTicked(u"CheckBox128", true);
    w.DaleeClick();
}

QStringList places(const DefectList &list)
{
    QStringList out;
    for (const DefectRecord &r : list)
        out << r.Place;
    return out;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() { cleanHome(); }
    void cleanupTestCase() { cleanHome(); }

    // Every "Далее" and deletion keeps the list as it is now; "Сохранить" lets it go.
    void keptAfterEveryChangeUntilSaved()
    {
        TAForm1 w;
        w.OfferRecovery();
        QVERIFY(!ReadRecovery());
        enterPlace(w, QStringLiteral("Стр.5"));
        std::optional<Recovery> kept = ReadRecovery();
        QVERIFY(kept);
        QCOMPARE(places(kept->Defects), (QStringList{QStringLiteral("Стр.5"), QStringLiteral("Стр.5")}));
        QCOMPARE(kept->Header.Texts[HeaderField::Station], QStringLiteral("Лида"));
        QCOMPARE(kept->Header.Texts[HeaderField::Master], QStringLiteral("Петров"));
        QVERIFY(kept->CurrentActPath.isEmpty());
        QVERIFY(qAbs(kept->Written.secsTo(QDateTime::currentDateTime())) < 120);
        // Only the user may read it.
        QCOMPARE(QFileInfo(RecoveryFilePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());

        enterPlace(w, QStringLiteral("Стр.7"));
        QCOMPARE(ReadRecovery()->Defects.size(), std::size_t(4));
        w.list().selectRow(0);
        w.list().UDal_L1Click();
        QCOMPARE(places(ReadRecovery()->Defects),
                 (QStringList{QStringLiteral("Стр.5"), QStringLiteral("Стр.7"), QStringLiteral("Стр.7")}));

        kvtest::NoticeCatcher answers(QMessageBox::Yes);
        w.Soh_menClick();
        QVERIFY(QFileInfo::exists(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        QVERIFY(!QFileInfo::exists(RecoveryFilePath()));
    }

    // A close the user answered (saving or not) leaves nothing to recover.
    void cleanCloseLetsItGo_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Да") << QMessageBox::Yes << false;
        QTest::newRow("Нет") << QMessageBox::No << false;
        QTest::newRow("Отмена") << QMessageBox::Cancel << true;
    }
    void cleanCloseLetsItGo()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, kept);
        TAForm1 w;
        w.OfferRecovery();
        w.show();
        enterPlace(w, QStringLiteral("Стр.5"));
        QVERIFY(QFileInfo::exists(RecoveryFilePath()));
        kvtest::NoticeCatcher answers(answer);
        w.close();
        QCOMPARE(QFileInfo::exists(RecoveryFilePath()), kept);
    }

    // The next start asks once; "Да" puts back exactly what was on screen,
    // still unsaved; "Нет" lets it go.
    void offeredAtStart_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Да") << QMessageBox::Yes;
        QTest::newRow("Нет") << QMessageBox::No;
    }
    void offeredAtStart()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        ActHeader header;
        DefectList defects;
        {
            // A run that ends without closing: what a kill leaves.
            auto *first = new TAForm1;
            first->OfferRecovery();
            enterPlace(*first, QStringLiteral("Стр.5"));
            enterPlace(*first, QStringLiteral("Стр.9"));
            first->form().setText(u"Edit4", QStringLiteral("Сидоров"));
            first->list().selectRow(0);
            first->list().UDal_L1Click();
            header = ReadRecovery()->Header;
            defects = first->session().Defects;
            delete first;
        }
        QVERIFY(QFileInfo::exists(RecoveryFilePath()));

        TAForm1 w;
        QVERIFY(w.session().Defects.empty());
        kvtest::NoticeCatcher answers(answer);
        w.OfferRecovery();
        QCOMPARE(answers.texts.size(), 1);
        static const QRegularExpression question(
            QStringLiteral(R"(^Восстановить несохранённый акт от \d\d\.\d\d\.\d{4} \d\d:\d\d\?$)"));
        QVERIFY2(question.match(answers.last()).hasMatch(), qPrintable(answers.last()));
        if (answer == QMessageBox::Yes) {
            QCOMPARE(places(w.session().Defects), places(defects));
            QCOMPARE(w.session().Defects.size(), defects.size());
            for (int i = 0; i < HeaderField::Count; ++i)
                QCOMPARE(w.form().text(HeaderControl(i)),
                         header.Texts[std::size_t(i)]);
            QCOMPARE(w.form().text(u"Edit4"), QStringLiteral("Сидоров"));
            QCOMPARE(w.windowTitle(), QStringLiteral("Новый акт* — ") + ProgramTitle());
            // Still unsaved: no act was written, and the close asks.
            QVERIFY(QDir(ActsDir()).entryList({QStringLiteral("*.cod")}, QDir::Files).isEmpty());
            QVERIFY(QFileInfo::exists(RecoveryFilePath()));
        } else {
            QVERIFY(w.session().Defects.empty());
            QVERIFY(!QFileInfo::exists(RecoveryFilePath()));
        }
    }

    // The session ended while the question was open (SIGTERM, logging out):
    // that is no answer, so the file stays for the next start and nothing comes back.
    void unansweredQuestionKeepsTheFile()
    {
        {
            auto *first = new TAForm1;
            first->OfferRecovery();
            enterPlace(*first, QStringLiteral("Стр.5"));
            delete first;
        }
        const QByteArray kept = kvtest::ReadAll(RecoveryFilePath());
        QVERIFY(!kept.isEmpty());
        kvtest::RuleDrive d(QDate::currentDate(), std::nullopt);
        QVERIFY(!d.recoveryQuestion.isEmpty());
        QVERIFY(d.session.Defects.empty());
        QCOMPARE(kvtest::ReadAll(RecoveryFilePath()), kept);
    }
};

KV_TEST_MAIN(TestRecovery, QApplication)
#include "tst_recovery.moc"
