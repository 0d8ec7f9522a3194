// karvelon-test: gui
// "На принтер" through a real CUPS queue: a cups-pdf printer, made the
// default, writes each job as a PDF, and the printed page is read back. The
// window prints the pages it lays out itself, through its preview and Qt's
// print dialog; LibreOffice's way (word::Office::Print, the benchmark's
// reference) prints the saved document on the default printer.
//
// The test starts the CUPS daemon when it is not running and sets up the
// queue "KarvelonPDF" (its own cups-pdf configuration, output in
// /var/spool/cups-pdf/KarvelonPDF); the queue stays configured afterwards,
// the printed files do not. Only one test at a time may print: a lock file
// in /tmp keeps runs of other checkouts apart as well.
#include "app/Osnovn_Unit.h"
#include "app/documentdesk.h"
#include "entry/exportcommands.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "model/storage.h"
#include "model/version.h"
#include "paper/paper.h"
#include "noticecatcher.h"
#include "officeprint.h"
#include "processes.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"
#include "texts/catalogue.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLockFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QSpinBox>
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

int PdfPages(const QString &pdf)
{
    static const QRegularExpression pages(QStringLiteral(R"(Pages:\s+(\d+))"));
    return pages.match(Run(QStringLiteral("pdfinfo"), {pdf}).out).captured(1).toInt();
}

// Answers the print preview and the print dialog as a user does: the
// preview's print button, then the printer and the copies in the dialog, or
// the dialog's "print to file" (its last printer) and the file's name.
class PrintDialogs : public QObject {
public:
    PrintDialogs(const QString &printer, int copies, const QString &file = {})
        : m_printer(printer), m_copies(copies), m_file(file)
    {
        connect(&m_timer, &QTimer::timeout, this, &PrintDialogs::poll);
        m_timer.start(20);
    }
    int previewPages = -1;
    bool printed = false;
    QStringList problems;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal); preview && !m_previewAnswered) {
            m_previewAnswered = true;
            auto *pages = preview->findChild<QPrintPreviewWidget *>();
            previewPages = pages ? pages->pageCount() : -1;
            QAction *print = nullptr;
            for (QAction *a : preview->findChildren<QAction *>()) {
                const QString text = a->text().remove(u'&');
                if (text == u"Print" || text == u"Печать" || text == u"Печать…")
                    print = a;
            }
            if (!print) {
                problems << QStringLiteral("no print button in the preview");
                preview->reject();
                return;
            }
            QMetaObject::invokeMethod(print, &QAction::trigger, Qt::QueuedConnection);
        } else if (auto *dialog = qobject_cast<QPrintDialog *>(modal); dialog && !printed) {
            printed = true;
            QComboBox *printers = nullptr;
            for (QComboBox *box : dialog->findChildren<QComboBox *>())
                if (box->findText(m_printer) >= 0)
                    printers = box;
            auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            if (!printers || !copies || (!m_file.isEmpty() && !name)) {
                problems << QStringLiteral("the print dialog offers no printer %1, no copies or no file").arg(m_printer);
                dialog->reject();
                return;
            }
            if (m_file.isEmpty()) {
                printers->setCurrentIndex(printers->findText(m_printer));
            } else {
                printers->setCurrentIndex(printers->count() - 1);
                name->setText(m_file);
            }
            copies->setValue(m_copies);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        }
    }

    QString m_printer;
    int m_copies;
    QString m_file;
    bool m_previewAnswered = false;
    QTimer m_timer;
};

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
    void reportPrintsThroughTheSamePreview();
    void printToFileWritesThroughTheWriter();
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
    QVERIFY(Na_PrintClick(f, w.session, w.progress, ws, kvtest::OfficePrint(word::Office())));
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
    // names hold Cyrillic letters. The preview shows the act's pages as the
    // program lays them out; its print button opens the print dialog, where
    // the test queue and two copies are chosen; the job reaches the queue.
    // No LibreOffice is there to be used.
    QCOMPARE(QCoreApplication::applicationName(), ProgramTitle());
    QCOMPARE(QString::fromLatin1(std::setlocale(LC_CTYPE, nullptr)), QString::fromLatin1(kvtest::kUsersLocale));
    QVERIFY(QDir::tempPath().contains(QStringLiteral("Карвелон-тест-")));

    FixedClock clock(QDate(2011, 3, 8));
    TAForm1 w(clock);
    QTemporaryDir noPrograms;
    w.documents().useOffice(word::Office({noPrograms.path()}));
    w.show();
    FillHeader(w.form(), QStringLiteral("08.03.2011"));
    w.session().Defects = {Defect(QStringLiteral("Гродно"), QStringLiteral("Путь 1"), QStringLiteral("Угон пути"))};
    w.session().State.Modified = true;
    kvtest::NoticeCatcher notices;
    PrintDialogs dialogs(kQueue, 2);
    QTest::mouseClick(w.control(u"Na_Print"), Qt::LeftButton);
    QCOMPARE(dialogs.problems, QStringList());
    QCOMPARE(notices.texts, QStringList());
    // The preview showed the pages the window laid out, the dialog offered the queue.
    QVERIFY(w.documents().lastPrintPages());
    QCOMPARE(dialogs.previewPages, w.documents().lastPrintPages()->PageCount());
    QVERIFY(w.documents().lastPrintPages()->PageText(0).contains(DefectText(w.session().Defects.front())));
    QVERIFY(dialogs.printed);
    // Printed, so in the act mode the work is done.
    QVERIFY(!w.isVisible());
    QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-5 08.03.2011.cod")));
    QVERIFY(QFileInfo(ActsDir() + QStringLiteral("/ПД-5 08.03.2011.doc")).size() > 0);
    QCOMPARE(kvtest::ProcessesMentioning(QDir::tempPath()), QStringList());

    // The job of this act: its one defect is printed nowhere else.
    const QString defect = Letters(DefectText(w.session().Defects.front()));
    QString page;
    QString file;
    const auto readPrinted = [&] {
        for (const QString &f : OutFiles()) {
            if (m_before.contains(f))
                continue;
            page = PdfText(kOut + u'/' + f);
            file = kOut + u'/' + f;
            if (Letters(page).contains(defect))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readPrinted(), 120000);
    const QString title = Letters(QStringLiteral("АКТ от 08 марта 2011 года."));
    QVERIFY2(Letters(page).contains(title), qPrintable(page));
    // Two copies: the print system's filters repeat the pages for cups-pdf,
    // which writes the job as one file.
    QCOMPARE(Letters(page).count(title), 2);
    QCOMPARE(PdfPages(file), 2 * w.documents().lastPrintPages()->PageCount());
}

void TestPrinting::reportPrintsThroughTheSamePreview()
{
    // The last report of the run goes through the same preview and print
    // dialog; "  Печать отчёта" is disabled until a report was built. No
    // LibreOffice: the report is not shown, and prints all the same.
    QVERIFY(QDir(ActsDir()).removeRecursively());
    QVERIFY(QDir().mkpath(ActsDir()));
    ActHeader header;
    header.Texts[HeaderField::Date] = QStringLiteral("07.03.2011");
    header.Texts[HeaderField::Section] = QStringLiteral("5");
    header.Texts[HeaderField::Station] = QStringLiteral("Лида");
    QVERIFY(WriteActFile(ActsDir() + QStringLiteral("/ПД-5 07.03.2011.cod"), header,
                         {Defect(QStringLiteral("Лида"), QStringLiteral("Путь 2"), QStringLiteral("Выплеск"))}));

    FixedClock clock(QDate(2011, 3, 9));
    TAForm1 w(clock);
    QTemporaryDir noPrograms;
    w.documents().useOffice(word::Office({noPrograms.path()}));
    w.show();
    kvtest::NoticeCatcher notices;
    QVERIFY(!w.action(u"Pech_Otch")->isEnabled());
    w.DisprClick();
    w.action(u"Pois_Povtr")->trigger();
    QCOMPARE(notices.texts.size(), 1);
    QVERIFY2(notices.texts[0].startsWith(QStringLiteral("Документ не открыт")), qPrintable(notices.texts[0]));
    QVERIFY(w.action(u"Pech_Otch")->isEnabled());

    PrintDialogs dialogs(kQueue, 1);
    w.action(u"Pech_Otch")->trigger();
    QCOMPARE(dialogs.problems, QStringList());
    QVERIFY(dialogs.printed);
    QCOMPARE(notices.texts.size(), 1);
    const QString title = QStringLiteral("Повторяющиеся неисправности на 09 марта 2011 года.");
    QVERIFY2(w.documents().lastPrintPages()->PageText(0).contains(title), qPrintable(w.documents().lastPrintPages()->PageText(0)));
    QVERIFY(w.isVisible());
    const auto readPrinted = [&] {
        for (const QString &f : OutFiles())
            if (!m_before.contains(f) && Letters(PdfText(kOut + u'/' + f)).contains(Letters(title)))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readPrinted(), 120000);
    QFile::remove(SettingsPath()); // the dispatcher mode stored
}

void TestPrinting::printToFileWritesThroughTheWriter()
{
    // The print dialog's "print to file": the PDF is the program's file,
    // written whole through its writer, nothing beside it; the window closes
    // as after a print. The act mode: no stored mode of an earlier test.
    QVERIFY(QDir(ActsDir()).removeRecursively());
    QFile::remove(SettingsPath());
    FixedClock clock(QDate(2011, 3, 10));
    TAForm1 w(clock);
    w.show();
    FillHeader(w.form(), QStringLiteral("10.03.2011"));
    w.session().Defects = {Defect(QStringLiteral("Лида"), QStringLiteral("Путь 3"), QStringLiteral("Толчок"))};
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("акт.pdf"));
    kvtest::NoticeCatcher notices;
    PrintDialogs dialogs(kQueue, 1, pdf);
    QTest::mouseClick(w.control(u"Na_Print"), Qt::LeftButton);
    QCOMPARE(dialogs.problems, QStringList());
    QCOMPARE(notices.texts, QStringList());
    QVERIFY(!w.isVisible());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("акт.pdf")});
    QCOMPARE(PdfPages(pdf), w.documents().lastPrintPages()->PageCount());
    const QString text = PdfText(pdf).simplified();
    QVERIFY2(text.contains(QStringLiteral("АКТ от 10 марта 2011 года.")), qPrintable(text));
    QVERIFY2(text.contains(DefectText(w.session().Defects.front())), qPrintable(text));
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
    QVERIFY(!Na_PrintClick(w.form, w.session, w.progress, ws, kvtest::OfficePrint(word::Office({programs.path()}))));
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
