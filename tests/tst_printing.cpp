// karvelon-test: gui
// "На принтер" through a real CUPS queue: a cups-pdf printer, made the
// default, writes each job as a PDF, and the printed page is read back.
//
// The test starts the CUPS daemon when it is not running and sets up the
// queue "KarvelonPDF" (its own cups-pdf configuration, output in
// /var/spool/cups-pdf/KarvelonPDF); the queue stays configured afterwards,
// the printed files do not. Only one test at a time may print: a lock file
// in /tmp keeps runs of other checkouts apart as well.
#include "app/Osnovn_Unit.h"
#include "entry/exportcommands.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "model/storage.h"
#include "model/version.h"
#include "noticecatcher.h"
#include "processes.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"
#include "texts/catalogue.h"

#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <clocale>

using namespace kv;
using kvtest::ActsDir;
using kvtest::RuleDrive;

namespace {

const QString kQueue = QStringLiteral("KarvelonPDF");
const QString kOut = QStringLiteral("/var/spool/cups-pdf/KarvelonPDF");
const QString kConfig = QStringLiteral("/etc/cups/cups-pdf-KarvelonPDF.conf");


struct Ran {
    int exit = -1;
    QString out;
    QString err;
};

Ran Run(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool SchedulerRunning() { return Run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).out.contains(u"is running"); }

// The daemon running, the cups-pdf queue there and the default. Empty when
// all is set, else what failed.
QString SetUpPrinter()
{
    for (const char *program : {"lpstat", "lpadmin", "lpinfo", "lp", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed (tools/setup-debian.sh)").arg(QString::fromLatin1(program));
    }
    if (!SchedulerRunning()) {
        const QString cupsd =
            QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (cupsd.isEmpty())
            return QStringLiteral("cupsd is not installed");
        // Without systemd the daemon is started as it is; it goes into the background itself.
        QProcess::execute(cupsd, {});
        for (int i = 0; i < 150 && !SchedulerRunning(); ++i)
            QTest::qWait(200);
        if (!SchedulerRunning())
            return QStringLiteral("cupsd did not start");
    }
    // The queue's own cups-pdf configuration: its output goes to a folder of its own.
    const QByteArray config = "Out " + kOut.toUtf8() + "\n";
    QFile conf(kConfig);
    if (!conf.open(QIODevice::ReadOnly) || conf.readAll() != config) {
        conf.close();
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write(config) != config.size())
            return QStringLiteral("cannot write %1").arg(kConfig);
    }
    conf.close();
    if (!QDir().mkpath(kOut))
        return QStringLiteral("cannot make %1").arg(kOut);

    const Ran models = Run(QStringLiteral("lpinfo"), {QStringLiteral("-m")});
    static const QRegularExpression cupsPdf(QStringLiteral("^(\\S*CUPS-PDF_opt\\.ppd)\\s"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch model = cupsPdf.match(models.out);
    if (!model.hasMatch())
        return QStringLiteral("no cups-pdf model in lpinfo -m (printer-driver-cups-pdf)");
    // cups-pdf reads PostScript; the text survives the conversion best with
    // the Cairo renderer.
    const Ran added = Run(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), kQueue, QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + kQueue,
                           QStringLiteral("-E"), QStringLiteral("-m"), model.captured(1), QStringLiteral("-o"),
                           QStringLiteral("pdftops-renderer-default=pdftocairo")});
    if (added.exit != 0)
        return QStringLiteral("lpadmin -p: ") + added.err;
    const Ran made = Run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), kQueue});
    if (made.exit != 0)
        return QStringLiteral("lpadmin -d: ") + made.err;
    if (!Run(QStringLiteral("lpstat"), {QStringLiteral("-d")}).out.contains(kQueue))
        return QStringLiteral("%1 is not the default printer").arg(kQueue);
    return {};
}

QStringList OutFiles() { return QDir(kOut).entryList({QStringLiteral("*.pdf")}, QDir::Files); }

// Letters only, in order: the test printer turns the PDF into PostScript and
// back, and on the way digits and punctuation become drawn glyphs without
// text (they print, but pdftotext cannot read them).
QString Letters(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.isLetter() ? c : QChar(u' ');
    return out.simplified();
}

QString PdfText(const QString &pdf)
{
    const Ran r = Run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                    QStringLiteral("-")});
    return r.exit == 0 ? r.out : QString();
}

// The header of the act printed here.
void FillHeader(Form &f, const QString &date = QStringLiteral("07.03.2011"))
{
    f.setText(u"DateEdit1", date);
    for (const auto &[name, text] : std::initializer_list<std::pair<const char16_t *, const char16_t *>>{
             {u"ComboBoxNO", u"5"}, {u"ComboBox2", u"Лида"},
             {u"Edit6", u"Петров П.П."}, {u"Edit4", u"Иванов И.И."}, {u"Edit5", u"ПЧ"},
             {u"ComboBox7", u"Сидоров С.С."}, {u"Edit7", u"ПЧЗ"}})
        f.setText(name, QString::fromUtf16(text));
}

DefectRecord Defect(const QString &station, const QString &place, const QString &detail)
{
    DefectRecord r;
    r.Station = station;
    r.Place = place;
    r.Detail = detail;
    r.DueDate = ParseDate(QStringLiteral("10.03.2011")).value_or(0);
    r.ResponsibleIndex = SectionMasterIndex;
    r.Section = QStringLiteral("5");
    return r;
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsOnTheDefaultPrinter();
    void windowPrintsAsForAUser();
    void jobThatNeverReachesTheQueue();
    void cleanupTestCase();

private:
    QLockFile m_lock{QStringLiteral("/tmp/karvelon-cups-test.lock")};
    QStringList m_before;
};

void TestPrinting::initTestCase()
{
    // Never stale while its holder runs; a crashed holder's lock is taken over.
    m_lock.setStaleLockTime(0);
    QVERIFY(m_lock.lock());
    const QString problem = SetUpPrinter();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_before = OutFiles();
}

void TestPrinting::printsOnTheDefaultPrinter()
{
    FixedClock clock(QDate(2011, 3, 7));
    RuleDrive w(clock.today());
    Form &f = w.form;
    FillHeader(f);
    w.session.Defects = {
        Defect(QStringLiteral("Лида"), QStringLiteral("Путь 2"), QStringLiteral("Выплеск балласта")),
        Defect(QStringLiteral("Гродно"), QStringLiteral("Стр. № 12"), QStringLiteral("Мусор на пути")),
    };
    w.session.State.Modified = true;

    word::WordSession ws;
    kvtest::Told notices{w.form};
    QVERIFY(Na_PrintClick(f, w.session, w.progress, ws, word::Office()));
    QCOMPARE(notices.texts(), QStringList());
    // Never shown; the document and the act saved before printing.
    QVERIFY(!ws.Visible());
    QVERIFY(!ws.Started());
    QVERIFY(QFileInfo(ActsDir() + QStringLiteral("/ПД-5 07.03.2011.doc")).size() > 0);
    QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-5 07.03.2011.cod")));
    QVERIFY(!w.session.State.Modified);

    // The printed page, once cups-pdf has written it whole.
    const QString title = Letters(QStringLiteral("АКТ от 07 марта 2011 года."));
    QString printed;
    const auto readPrinted = [&] {
        printed.clear();
        for (const QString &file : OutFiles())
            if (!m_before.contains(file))
                printed += PdfText(kOut + u'/' + file);
        return Letters(printed).contains(title);
    };
    QTRY_VERIFY_WITH_TIMEOUT(readPrinted(), 120000);
    const QString text = Letters(printed);
    QStringList expected = {
        QStringLiteral("Мы, ниже подписавшиеся, составили настоящий акт"),
        QStringLiteral("путевого хозяйства на 5 околотке."),
        QStringLiteral("Под председательством:"),
        QStringLiteral("Выявленные недостатки"),
        QStringLiteral("Лида"),
        QStringLiteral("Гродно"),
        QStringLiteral("Иванов И.И."),
        QStringLiteral("Сидоров С.С."),
        QStringLiteral("Петров П.П."),
    };
    for (const DefectRecord &r : w.session.Defects)
        expected << DefectText(r);
    for (const QString &e : expected)
        QVERIFY2(text.contains(Letters(e)), qPrintable(e + QStringLiteral(" not in: ") + printed));
}

void TestPrinting::windowPrintsAsForAUser()
{
    // The window's own button, as a user presses it: under the program's
    // name, in the Russian locale, with a home and temporary folder whose
    // names hold Cyrillic letters. The window waits for LibreOffice in its
    // event loop, and the job reaches the queue.
    QCOMPARE(QCoreApplication::applicationName(), ProgramTitle());
    QCOMPARE(QString::fromLatin1(std::setlocale(LC_CTYPE, nullptr)), QString::fromLatin1(kvtest::kUsersLocale));
    QVERIFY(QDir::tempPath().contains(QStringLiteral("Карвелон-тест-")));

    FixedClock clock(QDate(2011, 3, 8));
    TAForm1 w(clock);
    w.show();
    FillHeader(w.form(), QStringLiteral("08.03.2011"));
    w.session().Defects = {Defect(QStringLiteral("Гродно"), QStringLiteral("Путь 1"), QStringLiteral("Угон пути"))};
    w.session().State.Modified = true;
    kvtest::NoticeCatcher notices;
    bool waited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] { waited = waited || w.waitingForProgram(); });
    watch.start(0);
    QTest::mouseClick(w.control(u"Na_Print"), Qt::LeftButton);
    watch.stop();
    QCOMPARE(notices.texts, QStringList());
    QVERIFY2(waited, "the window's event loop stood still while LibreOffice ran");
    // Printed, so in the act mode the work is done.
    QVERIFY(!w.isVisible());
    QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-5 08.03.2011.cod")));
    // No LibreOffice of ours is left: each had its profile in our temporary folder.
    QCOMPARE(kvtest::ProcessesMentioning(QDir::tempPath()), QStringList());

    // The page of this act: its one defect is printed nowhere else.
    const QString defect = Letters(DefectText(w.session().Defects.front()));
    QString page;
    const auto readPrinted = [&] {
        for (const QString &file : OutFiles()) {
            if (m_before.contains(file))
                continue;
            page = PdfText(kOut + u'/' + file);
            if (Letters(page).contains(defect))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readPrinted(), 120000);
    QVERIFY2(Letters(page).contains(Letters(QStringLiteral("АКТ от 08 марта 2011 года."))), qPrintable(page));
}

void TestPrinting::jobThatNeverReachesTheQueue()
{
    // An lp that says it sent the job, and exits with 0, but sent nothing:
    // only a job the queue knows counts as printed.
    QTemporaryDir programs;
    for (const char *name : {"soffice", "lpstat"})
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QString::fromLatin1(name)),
                            programs.filePath(QString::fromLatin1(name))));
    QFile lp(programs.filePath(QStringLiteral("lp")));
    QVERIFY(lp.open(QIODevice::WriteOnly));
    lp.write("#!/bin/sh\necho 'request id is " + kQueue.toUtf8() + "-999999 (1 file(s))'\nexit 0\n");
    lp.close();
    QVERIFY(lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // A fresh acts folder: the act of the test before would otherwise raise
    // the question about an existing act of the same name.
    QVERIFY(QDir(ActsDir()).removeRecursively());
    FixedClock clock(QDate(2011, 3, 7));
    RuleDrive w(clock.today());
    FillHeader(w.form);
    w.session.Defects = {Defect(QStringLiteral("Лида"), QStringLiteral("Путь 2"), QStringLiteral("Выплеск"))};
    word::WordSession ws;
    kvtest::Told notices{w.form};
    QVERIFY(!Na_PrintClick(w.form, w.session, w.progress, ws, word::Office({programs.path()})));
    const QString doc = ActsDir() + QStringLiteral("/ПД-5 07.03.2011.doc");
    QCOMPARE(notices.texts(), QStringList{QStringLiteral("Документ «%1» сохранён, но не напечатан: задание не "
                                                       "появилось в очереди принтера (%2).")
                                            .arg(doc, kQueue)});
    QVERIFY(QFile::exists(doc));
    QVERIFY(!w.session.State.Modified);
}

void TestPrinting::cleanupTestCase()
{
    for (const QString &file : OutFiles())
        if (!m_before.contains(file))
            QFile::remove(kOut + u'/' + file);
    QDir(ActsDir()).removeRecursively();
    QFile::remove(SettingsPath());
    m_lock.unlock();
}

KV_TEST_MAIN(TestPrinting, QApplication)
#include "tst_printing.moc"
