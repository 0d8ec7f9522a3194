// karvelon-test: gui
// "В Word" and "На принтер": the document and the act saved, the document
// opened, the window closed in the act mode only; a missing word processor or
// printer told to the user with nothing lost. A real LibreOffice renders the
// saved document, and its text is read back. The commands' rules run on the
// form without widgets; closing, the question's box and the window while
// LibreOffice runs are seen in the real window.
//
// The viewer the user would see is stood in for by a script that notes how
// it was started: a test cannot look at a LibreOffice window.
#include "app/Osnovn_Unit.h"
#include "app/documentdesk.h"
#include "docxreader.h"
#include "entry/actcommands.h"
#include "entry/exportcommands.h"
#include "form/formtable.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "model/settingsfile.h"
#include "model/storage.h"
#include "noticecatcher.h"
#include "officeprint.h"
#include "processes.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"
#include "texts/catalogue.h"

#include <QDateTime>
#include <QDirIterator>
#include <QLabel>
#include <QScopeGuard>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace kv;
using kvtest::ActsDir;
using kvtest::Apply;
using kvtest::CleanHome;
using kvtest::RuleDrive;

namespace {

const QString kDate = QStringLiteral("07.03.2011");

QString DocPath() { return ActsDir() + QStringLiteral("/ПД-5 07.03.2011.doc"); }
QString ActPath() { return ActsDir() + QStringLiteral("/ПД-5 07.03.2011.cod"); }

const QStringList kHeader = {
    QStringLiteral("DateEdit1=07.03.2011"), QStringLiteral("ComboBoxNO=5"),
    QStringLiteral("ComboBox2=Лида"),       QStringLiteral("Edit6=петров П.П."),
    QStringLiteral("Edit4=Иванов И.И."),    QStringLiteral("Edit5=ПЧ"),
    QStringLiteral("ComboBox7=Сидоров С.С."), QStringLiteral("Edit7=ПЧЗ"),
    QStringLiteral("ComboBox8=Козлов К.К."),  QStringLiteral("Edit8=ПЧУ"),
};

DefectRecord Defect(const QString &station, const QString &place, std::uint8_t kind, const QString &detail)
{
    DefectRecord r;
    r.Station = station;
    r.Place = place;
    r.Kind = kind;
    r.Detail = detail;
    r.DueDate = ParseDate(QStringLiteral("10.03.2011")).value_or(0);
    r.ResponsibleIndex = SectionMasterIndex;
    r.Section = QStringLiteral("5");
    return r;
}

// Short sentences, so that each stays on one line of its cell; one place
// holds a control character, which must not spoil the file for LibreOffice.
DefectList Defects()
{
    return {
        Defect(QStringLiteral("Лида"), QStringLiteral("Путь 2"), 0, QStringLiteral("Выплеск балласта")),
        Defect(QStringLiteral("Лида"), QStringLiteral("Стр. № 12"), 0, QStringLiteral("Мусор на пути")),
        Defect(QStringLiteral("Гродно"), QStringLiteral("Путь\x01 1"), 0, QStringLiteral("Угон пути")),
    };
}

// A stand-in for a program: a script in a folder of its own.
struct Program {
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString log() const { return dir.filePath(QStringLiteral("arguments")); }

    // Notes its arguments, one a line, then ends.
    void Recorder(const QString &name)
    {
        Write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log().toUtf8() + ".part'\nmv '" + log().toUtf8()
                        + ".part' '" + log().toUtf8() + "'\n");
    }
    // Cannot be started: its interpreter does not exist.
    void Broken(const QString &name) { Write(name, "#!/nonexistent/interpreter\n"); }
    // The real one, under its own name.
    void Real(const QString &name)
    {
        const QString target = QStandardPaths::findExecutable(name);
        QVERIFY2(!target.isEmpty(), qPrintable(name + QStringLiteral(" is not installed")));
        QVERIFY(QFile::link(target, dir.filePath(name)));
    }
    void Write(const QString &name, const QByteArray &script)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QStringList Arguments() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
};

// The text of a PDF, every run of blanks and line breaks made one space.
QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { CleanHome(); }
    void cleanupTestCase() { CleanHome(); }

    void showsTheDocumentAndCloses();
    void dispatcherModeStaysOpen();
    void unsavedDocumentOpensUntitled();
    void desktopApplicationWithoutWriter();
    void documentNeverSavedOpensUntitled();
    void linkInTheDocumentsPlace_data();
    void linkInTheDocumentsPlace();
    void toolWritesTheSameDocument();
    void nothingToShowOrPrintWith_data();
    void nothingToShowOrPrintWith();
    void existingActIsAskedFirst_data();
    void existingActIsAskedFirst();
    void showingNeedsWriterWithWindows_data();
    void showingNeedsWriterWithWindows();
    void windowGoesOnWhileLibreOfficeRuns_data();
    void windowGoesOnWhileLibreOfficeRuns();
    void finishedRunLeavesNoProcess();

private:
    // A window, or the form without widgets, with the act entered.
    void Fill(Form &f, Session &s)
    {
        Apply(f, kHeader);
        s.Defects = Defects();
        s.State.Modified = true;
    }
    void Fill(TAForm1 &w) { Fill(w.form(), w.session()); }
    void Fill(RuleDrive &w) { Fill(w.form, w.session); }

    FixedClock m_clock{QDate(2011, 3, 7)};
};

void TestExport::initTestCase()
{
    // Copies for the viewer go into the temporary home, which goes at the end.
    const QString tmp = QDir::homePath() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
}

void TestExport::showsTheDocumentAndCloses()
{
    TAForm1 w(m_clock);
    w.show();
    Fill(w);
    Program viewer;
    viewer.Recorder(QStringLiteral("soffice"));
    word::WordSession ws;
    kvtest::NoticeCatcher notices;
    QVERIFY(V_WordClick(w.form(), w.session(), w.progress(), ws, word::Office({viewer.folder()})));
    QCOMPARE(notices.texts, QStringList());

    // The document, the act and the settings are on disk; the viewer got the document.
    QVERIFY(QFileInfo(DocPath()).size() > 0);
    const ActReadResult act = ReadActFile(ActPath());
    QVERIFY(!act.Fault);
    QCOMPARE(act.Defects, Defects());
    QCOMPARE(act.Header.Texts[HeaderField::Master], QStringLiteral("Петров П.П."));
    const SettingsReadResult settings = ReadSettingsFile(SettingsPath());
    QVERIFY(settings.Found && !settings.Fault);
    QCOMPARE(settings.Values.Members.size(), std::size_t(2));
    QVERIFY(!w.session().State.Modified);
    QTRY_COMPARE_WITH_TIMEOUT(viewer.Arguments(), QStringList{DocPath()}, 30000);

    // Closing asks nothing: the act is saved.
    w.close();
    QVERIFY(!w.isVisible());
    QCOMPARE(notices.texts, QStringList());

    // LibreOffice renders what was saved: title, section, every sentence, the signatures.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("act.pdf"));
    const Result converted = word::Office().ConvertToPdf(DocPath(), pdf);
    QVERIFY2(converted.ok(), qPrintable(converted.message()));
    const QString text = PdfText(pdf);
    QStringList expected = {
        QStringLiteral("АКТ от 07 марта 2011 года."),
        QStringLiteral("путевого хозяйства на 5 околотке."),
        QStringLiteral("В ходе проверки выявлены следующие недостатки:"),
        QStringLiteral("Выявленные недостатки"),
        QStringLiteral("Лида"),
        QStringLiteral("Гродно"),
    };
    for (DefectRecord r : Defects()) {
        r.Place.remove(QChar(0x01));
        expected << DefectText(r);
    }
    expected << QStringLiteral("Иванов И.И.") << QStringLiteral("Сидоров С.С.") << QStringLiteral("Козлов К.К.")
             << QStringLiteral("Петров П.П.") << QStringLiteral("ПД-5");
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" not in: ") + text));
}

void TestExport::dispatcherModeStaysOpen()
{
    RuleDrive w(m_clock.today());
    Fill(w);
    w.session.State.ProgramMode = DispatcherMode;
    Program viewer;
    viewer.Recorder(QStringLiteral("soffice"));
    word::WordSession ws;
    kvtest::Told notices{w.form};
    QVERIFY(!V_WordClick(w.form, w.session, w.progress, ws, word::Office({viewer.folder()})));
    QCOMPARE(notices.texts(), QStringList());
    QVERIFY(QFile::exists(DocPath()));
    QVERIFY(QFile::exists(ActPath()));
    QTRY_COMPARE_WITH_TIMEOUT(viewer.Arguments(), QStringList{DocPath()}, 30000);
}

void TestExport::unsavedDocumentOpensUntitled()
{
    // A folder in the document's place: the document cannot be saved. The
    // user is told, the act is saved, and the document opens untitled so
    // that it can be saved elsewhere.
    QVERIFY(QDir().mkpath(DocPath()));
    RuleDrive w(m_clock.today());
    Fill(w);
    Program viewer;
    viewer.Recorder(QStringLiteral("soffice"));
    word::WordSession ws;
    kvtest::Told notices{w.form};
    QVERIFY(!V_WordClick(w.form, w.session, w.progress, ws, word::Office({viewer.folder()})));
    QCOMPARE(notices.texts(),
             QStringList{QStringLiteral("Документ не сохранён: не удалось записать файл «%1»: это папка.").arg(DocPath())});
    QVERIFY(QFileInfo(DocPath()).isDir());
    QVERIFY(QFile::exists(ActPath()));
    QVERIFY(!w.session.State.Modified);
    QTRY_COMPARE_WITH_TIMEOUT(viewer.Arguments().size(), 2, 30000);
    const QStringList args = viewer.Arguments();
    QCOMPARE(args[0], QStringLiteral("-n"));
    QVERIFY(args[1].startsWith(QDir::tempPath() + QStringLiteral("/karvelon-")));
    QVERIFY(QFileInfo(args[1]).size() > 0);
}

void TestExport::desktopApplicationWithoutWriter()
{
    // No LibreOffice, but the desktop has an application for the type.
    Program desktop;
    desktop.Write(QStringLiteral("xdg-mime"),
                  "#!/bin/sh\n"
                  "case \"$2\" in\n"
                  "filetype) echo application/msword ;;\n"
                  "default) [ \"$3\" = application/msword ] && echo writer.desktop ;;\n"
                  "esac\n");
    desktop.Recorder(QStringLiteral("xdg-open"));
    RuleDrive w(m_clock.today());
    Fill(w);
    word::WordSession ws;
    kvtest::Told notices{w.form};
    QVERIFY(V_WordClick(w.form, w.session, w.progress, ws, word::Office({desktop.folder()})));
    QCOMPARE(notices.texts(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(desktop.Arguments(), QStringList{DocPath()}, 30000);
}

void TestExport::documentNeverSavedOpensUntitled()
{
    // A document that is shown without being saved, as the reports will be:
    // Writer gets a copy as a new untitled document. Earlier copies an hour
    // old go; a fresh one, or a folder holding more than a copy, stays.
    const auto copyIn = [](const QString &folder, bool old) {
        QVERIFY(QDir().mkpath(QDir::tempPath() + u'/' + folder));
        QFile f(QDir::tempPath() + u'/' + folder + QStringLiteral("/Документ.docx"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (old)
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    };
    copyIn(QStringLiteral("karvelon-old001"), true);
    copyIn(QStringLiteral("karvelon-new001"), false);
    copyIn(QStringLiteral("karvelon-mix001"), true);
    QFile other(QDir::tempPath() + QStringLiteral("/karvelon-mix001/заметки.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    const auto cleanUp = qScopeGuard([] {
        for (const char *folder : {"karvelon-old001", "karvelon-new001", "karvelon-mix001"})
            QDir(QDir::tempPath() + u'/' + QLatin1String(folder)).removeRecursively();
    });
    Program viewer;
    viewer.Recorder(QStringLiteral("soffice"));
    word::WordSession ws;
    Result shown = Failure{};
    ws.SetShowHook(word::Office({viewer.folder()}).ShowHook(shown));
    QVERIFY(ws.StartWord() && ws.WordNewDocument());
    QVERIFY(ws.WordWriteText(QStringLiteral("Отчёт\r"), 14, 1, true, false, true));
    ws.WordSetVisible(true);
    ws.SetShowHook({});
    QVERIFY2(shown.ok(), qPrintable(shown.message()));
    QTRY_COMPARE_WITH_TIMEOUT(viewer.Arguments().size(), 2, 30000);
    const QStringList args = viewer.Arguments();
    QCOMPARE(args[0], QStringLiteral("-n"));
    QVERIFY(args[1].startsWith(QDir::tempPath() + QStringLiteral("/karvelon-")));
    QVERIFY(kvtest::Unzip(kvtest::ReadAll(args[1])).value(QStringLiteral("word/document.xml")).contains("Отчёт"));
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/karvelon-old001")));
    QVERIFY(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/karvelon-new001/Документ.docx")));
    QVERIFY(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/karvelon-mix001/Документ.docx")));
}

// "ПД-5 07.03.2011.doc" is a link: to another act, to a file outside the
// acts folder, or to nothing. The document is not written through it (it
// once turned the other act into a Word file without a word): the user reads
// why, the link and what it leads to stay as they were, and the act is saved.
void TestExport::linkInTheDocumentsPlace_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary home
    QTest::addColumn<QByteArray>("content"); // of the target; none: it does not exist
    QTest::newRow("link to another act") << QStringLiteral("Documents/Карвелон/ПД-4 01.03.2011.cod")
                                         << QByteArray("another act");
    QTest::newRow("link to a file outside") << QStringLiteral("private.txt") << QByteArray("private");
    QTest::newRow("link to nothing, in the acts folder")
        << QStringLiteral("Documents/Карвелон/новый.cod") << QByteArray();
}

void TestExport::linkInTheDocumentsPlace()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, content);
    target = QDir::homePath() + u'/' + target;
    QVERIFY(QDir().mkpath(ActsDir()));
    const auto removeTarget = qScopeGuard([&] { QFile::remove(target); });
    if (!content.isNull()) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    QVERIFY(QFile::link(target, DocPath()));

    RuleDrive w(m_clock.today());
    Fill(w);
    Program viewer;
    viewer.Recorder(QStringLiteral("soffice"));
    word::WordSession ws;
    kvtest::Told notices{w.form};
    QVERIFY(!V_WordClick(w.form, w.session, w.progress, ws, word::Office({viewer.folder()})));
    QCOMPARE(notices.texts(),
             QStringList{QStringLiteral("Документ не сохранён: не удалось записать файл «%1»: на этом месте "
                                        "символическая ссылка, а программа не пишет через ссылки (ссылка ведёт в «%2»).")
                             .arg(DocPath(), target)});
    QCOMPARE(QFileInfo(DocPath()).symLinkTarget(), target);
    if (content.isNull())
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(kvtest::ReadAll(target), content);
    // The act is saved all the same, and the document opens untitled.
    QVERIFY(QFile::exists(ActPath()));
    QVERIFY(!w.session.State.Modified);
    QTRY_COMPARE_WITH_TIMEOUT(viewer.Arguments().size(), 2, 30000);
    QCOMPARE(viewer.Arguments()[0], QStringLiteral("-n"));
}

void TestExport::toolWritesTheSameDocument()
{
    // An act opened in the window and sent to Writer, and the same act given
    // to karvelon-tool: one document.
    QVERIFY(QDir().mkpath(ActsDir()));
    const QString act = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
    QVERIFY(QFile::copy(QStringLiteral(KV_TEST_DATA "/act-kinds.cod"), act));
    RuleDrive w(m_clock.today());
    Program viewer;
    viewer.Recorder(QStringLiteral("soffice"));
    word::WordSession ws;
    kvtest::Told notices{w.form};
    OpenAct(w.form, w.session, act);
    QVERIFY(V_WordClick(w.form, w.session, w.progress, ws, word::Office({viewer.folder()})));
    QCOMPARE(notices.texts(), QStringList());
    const QString doc = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.doc");
    QTRY_COMPARE_WITH_TIMEOUT(viewer.Arguments(), QStringList{doc}, 30000);

    QTemporaryDir out;
    const QString toolDoc = out.filePath(QStringLiteral("акт.doc"));
    QProcess tool;
    tool.start(QStringLiteral(KV_TOOL_PATH),
               {QStringLiteral("document"), QStringLiteral(KV_TEST_DATA "/act-kinds.cod"), QStringLiteral("-o"), toolDoc});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QByteArray fromWindow = kvtest::Unzip(kvtest::ReadAll(doc)).value(QStringLiteral("word/document.xml"));
    const QByteArray fromTool = kvtest::Unzip(kvtest::ReadAll(toolDoc)).value(QStringLiteral("word/document.xml"));
    QVERIFY(fromWindow.contains("АКТ от 05 марта 2012 года."));
    QCOMPARE(fromTool, fromWindow);
}

void TestExport::nothingToShowOrPrintWith_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<QStringList>("programs"); // "name=real", "name=broken" or "name=recorder"
    QTest::addColumn<bool>("noPrintServer");
    QTest::addColumn<QString>("notice"); // %1: the document, %2: the stand-in folder
    const QString saved = QStringLiteral("Документ «%1» сохранён, но ");
    QTest::newRow("no word processor to show") << false << QStringList() << false
                                               << saved + QStringLiteral("не открыт: не установлен LibreOffice Writer.");
    QTest::newRow("the viewer does not start")
        << false << QStringList{QStringLiteral("soffice=broken")} << false
        << saved + QStringLiteral("не открыт: программа не запустилась (%2/soffice).");
    QTest::newRow("desktop without an application for the type")
        << false << QStringList{QStringLiteral("xdg-open=recorder"), QStringLiteral("xdg-mime=broken")} << false
        << saved + QStringLiteral("не открыт: не установлен LibreOffice Writer.");
    QTest::newRow("no word processor to print") << true << QStringList() << false
                                                << saved + QStringLiteral("не напечатан: не установлен LibreOffice Writer.");
    QTest::newRow("no print system")
        << true << QStringList{QStringLiteral("soffice=real")} << false
        << saved + QStringLiteral("не напечатан: не настроен принтер по умолчанию (не установлена система печати CUPS).");
    QTest::newRow("no default printer")
        << true << QStringList{QStringLiteral("soffice=real"), QStringLiteral("lpstat=real"), QStringLiteral("lp=real")}
        << true << saved + QStringLiteral("не напечатан: не настроен принтер по умолчанию.");
}

void TestExport::nothingToShowOrPrintWith()
{
    QFETCH(bool, print);
    QFETCH(QStringList, programs);
    QFETCH(bool, noPrintServer);
    QFETCH(QString, notice);

    Program folder;
    for (const QString &p : programs) {
        const QString name = p.section(u'=', 0, 0);
        const QString kind = p.section(u'=', 1);
        if (kind == u"real")
            folder.Real(name);
        else if (kind == u"broken")
            folder.Broken(name);
        else
            folder.Recorder(name);
    }
    // A print server that is not there: the print system knows no printer.
    const QByteArray oldServer = qgetenv("CUPS_SERVER");
    if (noPrintServer)
        qputenv("CUPS_SERVER", QFile::encodeName(QDir::homePath() + QStringLiteral("/no-cups.sock")));

    RuleDrive w(m_clock.today());
    Fill(w);
    word::WordSession ws;
    kvtest::Told notices{w.form};
    const word::Office office({folder.folder()});
    const bool close = print ? Na_PrintClick(w.form, w.session, w.progress, ws, kvtest::OfficePrint(office))
                             : V_WordClick(w.form, w.session, w.progress, ws, office);
    if (noPrintServer) {
        if (oldServer.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", oldServer);
    }

    // Told what is missing; the document and the act are saved; the window stays.
    QVERIFY(!close);
    QCOMPARE(notices.texts(), QStringList{QString(notice).replace(QStringLiteral("%1"), DocPath()).replace(QStringLiteral("%2"), folder.folder())});
    QVERIFY(QFileInfo(DocPath()).size() > 0);
    QVERIFY(QFile::exists(ActPath()));
    QVERIFY(!w.session.State.Modified);
    QVERIFY(folder.Arguments().isEmpty());
}

// A new act whose name an act on disk has: the question comes before the
// document is written. "Отмена" writes, shows and prints nothing; adding
// makes the document of the whole act; the older header stays unless the
// user takes the new one, and the question says so when they differ.
void TestExport::existingActIsAskedFirst_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rows");        // defects in the act and its document afterwards; -1: untouched
    QTest::addColumn<QString>("chairman"); // the act's chairman afterwards
    for (const bool print : {false, true}) {
        const char *c = print ? "На принтер" : "В Word";
        QTest::addRow("%s Отмена", c) << print << QStringLiteral("Отмена") << -1 << QStringLiteral("Старший Р.Р.");
        QTest::addRow("%s Добавить", c) << print << QStringLiteral("Добавить") << 5 << QStringLiteral("Старший Р.Р.");
        QTest::addRow("%s Добавить с новым заголовком", c)
            << print << QStringLiteral("Добавить с новым заголовком") << 5 << QStringLiteral("Иванов И.И.");
        QTest::addRow("%s Заменить", c) << print << QStringLiteral("Заменить") << 3 << QStringLiteral("Иванов И.И.");
    }
}

void TestExport::existingActIsAskedFirst()
{
    QFETCH(bool, print);
    QFETCH(QString, answer);
    QFETCH(int, rows);
    QFETCH(QString, chairman);

    // The older act: two defects, another chairman, its own document.
    QVERIFY(QDir().mkpath(ActsDir()));
    ActHeader old;
    for (const QString &s : kHeader) {
        const qsizetype eq = s.indexOf(u'=');
        for (int i = 0; i < HeaderField::Count; ++i)
            if (HeaderControl(i) == s.left(eq))
                old.Texts[std::size_t(i)] = s.mid(eq + 1);
    }
    old.Texts[HeaderField::ChairName] = QStringLiteral("Старший Р.Р.");
    old.Texts[HeaderField::Master] = QStringLiteral("Петров П.П.");
    DefectList older = {Defect(QStringLiteral("Лида"), QStringLiteral("Путь 9"), 0, QStringLiteral("Старый")),
                        Defect(QStringLiteral("Лида"), QStringLiteral("Путь 8"), 0, QStringLiteral("Старый"))};
    QVERIFY(WriteActFile(ActPath(), old, older));
    QFile doc(DocPath());
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write("the older act's document");
    doc.close();
    const QByteArray actBefore = kvtest::ReadAll(ActPath());

    TAForm1 w(m_clock);
    Fill(w);
    Program programs;
    programs.Recorder(QStringLiteral("soffice"));
    programs.Recorder(QStringLiteral("lp"));
    word::WordSession ws;
    kvtest::NoticeCatcher notices;
    notices.setButtonText(answer);
    const word::Office office({programs.folder()});
    const bool close = print ? Na_PrintClick(w.form(), w.session(), w.progress(), ws, kvtest::OfficePrint(office))
                             : V_WordClick(w.form(), w.session(), w.progress(), ws, office);

    QVERIFY(!notices.texts.isEmpty());
    QVERIFY2(notices.texts[0].contains(QStringLiteral("«ПД-5 07.03.2011.cod» уже есть")), qPrintable(notices.texts[0]));
    QVERIFY2(notices.texts[0].contains(QStringLiteral("председатель")), qPrintable(notices.texts[0]));
    QCOMPARE(notices.buttonTexts[0], (QStringList{QStringLiteral("Добавить"), QStringLiteral("Добавить с новым заголовком"),
                                                  QStringLiteral("Заменить"), QStringLiteral("Отмена")}));
    if (rows < 0) {
        QVERIFY(!close);
        QCOMPARE(notices.texts.size(), 1);
        QCOMPARE(kvtest::ReadAll(DocPath()), QByteArray("the older act's document"));
        QCOMPARE(kvtest::ReadAll(ActPath()), actBefore);
        QCOMPARE(w.session().Defects, Defects()); // the act on screen stays as it was
        QVERIFY(w.session().State.Modified);
        QTest::qWait(200);
        QVERIFY(programs.Arguments().isEmpty()); // nothing shown, nothing printed
        return;
    }
    const ActReadResult act = ReadActFile(ActPath());
    QVERIFY(!act.Fault);
    QCOMPARE(int(act.Defects.size()), rows);
    QCOMPARE(act.Header.Texts[HeaderField::ChairName], chairman);
    QCOMPARE(w.form().text(u"Edit4"), chairman); // the header on screen is the act's
    // The document is the act's: one table row per defect, the chairman's name.
    const QMap<QString, QByteArray> parts = kvtest::Unzip(kvtest::ReadAll(DocPath()));
    const QString xml = QString::fromUtf8(parts.value(QStringLiteral("word/document.xml")));
    QCOMPARE(int(xml.count(QStringLiteral("Старый"))), rows == 5 ? 2 : 0);
    for (DefectRecord r : Defects()) {
        r.Place.remove(QChar(0x01));
        QVERIFY2(xml.contains(r.Detail), qPrintable(r.Detail));
    }
    QVERIFY(xml.contains(chairman));
}

void TestExport::showingNeedsWriterWithWindows_data()
{
    // A LibreOffice without windows converts and prints, but what it "shows"
    // appears nowhere and stays locked in the acts folder while it runs.
    QTest::addColumn<QString>("office"); // "windowless" or "windows": a stand-in program folder; "installed"
    QTest::addColumn<bool>("report");    // a report shown untitled, else the act's document ("В Word")
    QTest::addColumn<bool>("shown");
    QTest::newRow("act, without windows") << QStringLiteral("windowless") << false << false;
    QTest::newRow("report, without windows") << QStringLiteral("windowless") << true << false;
    QTest::newRow("act, with windows") << QStringLiteral("windows") << false << true;
    QTest::newRow("report, with windows") << QStringLiteral("windows") << true << true;
    QTest::newRow("act, the installed LibreOffice") << QStringLiteral("installed") << false << false;
    QTest::newRow("report, the installed LibreOffice") << QStringLiteral("installed") << true << false;
}

void TestExport::showingNeedsWriterWithWindows()
{
    QFETCH(QString, office);
    QFETCH(bool, report);
    QFETCH(bool, shown);

    // A program folder as LibreOffice's: soffice beside soffice.bin, and a
    // window plug-in when it has windows.
    Program folder;
    folder.Recorder(QStringLiteral("soffice"));
    QVERIFY(QFile(folder.dir.filePath(QStringLiteral("soffice.bin"))).open(QIODevice::WriteOnly));
    if (office == u"windows")
        QVERIFY(QFile(folder.dir.filePath(QStringLiteral("libvclplug_genlo.so"))).open(QIODevice::WriteOnly));
    if (office == u"installed") {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        QVERIFY2(!soffice.isEmpty(), "LibreOffice is not installed (tools/setup-debian.sh)");
        const QDir program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).dir();
        if (!program.entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty())
            QSKIP("the installed LibreOffice has windows: a test must not open one");
    }

    TAForm1 w(m_clock);
    w.show();
    if (office != u"installed")
        w.documents().useOffice(word::Office({folder.folder()}));
    kvtest::NoticeCatcher notices;
    if (report) {
        w.DisprClick();
        QVERIFY(w.action(u"Pois_Povtr")->isEnabled());
        w.action(u"Pois_Povtr")->trigger();
    } else {
        Fill(w);
        QTest::mouseClick(w.control(u"V_Word"), Qt::LeftButton);
        QVERIFY(QFileInfo(DocPath()).size() > 0);
        QVERIFY(QFile::exists(ActPath()));
    }

    if (shown) {
        QCOMPARE(notices.texts, QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(!folder.Arguments().isEmpty(), 30000);
        if (report)
            QCOMPARE(folder.Arguments().constFirst(), QStringLiteral("-n"));
        else
            QCOMPARE(folder.Arguments(), QStringList{DocPath()});
        return;
    }
    // Said what is needed; nothing started, so no lock file is left beside
    // the act; the window stays open.
    const QString why = QStringLiteral("установлен только LibreOffice без окон, а чтобы показать документ, нужен "
                                       "LibreOffice Writer с окном (пакет libreoffice-writer).");
    QCOMPARE(notices.texts, QStringList{report ? QStringLiteral("Документ не открыт: ") + why
                                               : QStringLiteral("Документ «%1» сохранён, но не открыт: ").arg(DocPath())
                                                   + why});
    QVERIFY(w.isVisible());
    QCOMPARE(folder.Arguments(), QStringList());
    QCOMPARE(QDir(ActsDir()).entryList({QStringLiteral(".~lock.*")}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(kvtest::ProcessesMentioning(ActsDir()), QStringList());
    QCOMPARE(kvtest::ProcessesMentioning(QDir::tempPath()), QStringList());
}

void TestExport::windowGoesOnWhileLibreOfficeRuns_data()
{
    QTest::addColumn<bool>("ignoresTerm"); // the hanging program ignores SIGTERM: only SIGKILL ends it
    QTest::newRow("ends when asked") << false;
    QTest::newRow("ignores SIGTERM") << true;
}

void TestExport::windowGoesOnWhileLibreOfficeRuns()
{
    // Printing through LibreOffice with the window's waiter, and a LibreOffice
    // that hangs, as it did on a profile path with Cyrillic letters: the
    // window keeps its event loop, the form is disabled, «Отменить» ends the
    // run, and no process of it is left.
    QFETCH(bool, ignoresTerm);
    Program programs;
    const QByteArray dir = programs.folder().toUtf8();
    programs.Write(QStringLiteral("lpstat"), "#!/bin/sh\n"
                                             "case \"$1\" in\n"
                                             "-d) echo 'system default destination: Stand-in' ;;\n"
                                             "-a) echo 'Stand-in accepting requests since Mon 01 Jan 2024' ;;\n"
                                             "esac\n");
    programs.Recorder(QStringLiteral("lp"));
    // LibreOffice as it hangs: a starter and, in its process group, the
    // program that does the work (here a sleep).
    programs.Write(QStringLiteral("soffice"),
                   "#!/bin/sh\n" + QByteArray(ignoresTerm ? "trap '' TERM\n" : "") + "echo $$ >> '" + dir
                       + "/starts'\n"
                         "sleep 120 &\n"
                         "echo $! > '" + dir + "/child'\n"
                         "echo $$ > '" + dir + "/pid.part' && mv '" + dir + "/pid.part' '" + dir + "/pid'\n"
                         "wait\n");
    const auto read = [&](const char *name) {
        QFile f(programs.dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };

    TAForm1 w(m_clock);
    w.show();
    Fill(w);
    w.documents().useOffice(word::Office({programs.folder()}));
    kvtest::NoticeCatcher notices;

    // Looked at from a timer of the window's thread, which fires only while
    // its event loop runs: once LibreOffice has started, the window is
    // looked at, a second "На принтер" is tried, and the run is cancelled.
    bool lookedAt = false;
    QStringList duringRun;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (lookedAt || read("pid").isEmpty() || read("child").isEmpty())
            return;
        lookedAt = true;
        auto *cancel = qobject_cast<QAbstractButton *>(w.control(u"CancelRun"));
        if (!w.waitingForProgram())
            duringRun << QStringLiteral("not waiting");
        if (!cancel || !cancel->isVisible() || cancel->text() != u"Отменить")
            duringRun << QStringLiteral("no cancel control");
        for (const char16_t *name : {u"Na_Print", u"V_Word", u"Edit1"})
            if (w.control(name)->isEnabled())
                duringRun << QString::fromUtf16(name) + QStringLiteral(" enabled");
        const QString status = qobject_cast<QLabel *>(w.control(u"StatusPanel1"))->text();
        if (status != QStringLiteral("Печать: LibreOffice готовит документ…"))
            duringRun << QStringLiteral("status: ") + status;
        w.action(u"N_Prt")->trigger(); // refused: the command runs already
        w.close();                     // refused while the run holds the act
        if (!w.isVisible())
            duringRun << QStringLiteral("closed");
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    watch.start(20);
    word::WordSession ws;
    w.runCommand([&] {
        Na_PrintClick(w.form(), w.session(), w.progress(), ws, kvtest::OfficePrint(w.documents().office()));
    });
    watch.stop();

    QVERIFY2(lookedAt, "the window's event loop stood still while LibreOffice ran");
    QCOMPARE(duringRun, QStringList());
    QCOMPARE(notices.texts, QStringList{QStringLiteral("Документ «%1» сохранён, но не напечатан: отменено "
                                                       "пользователем.")
                                            .arg(DocPath())});
    QCOMPARE(read("starts").split(u'\n').size(), 1);
    QVERIFY(programs.Arguments().isEmpty()); // lp never ran
    // The whole process group is gone, the worker with it.
    const qint64 group = read("pid").toLongLong();
    QVERIFY(group > 0);
    QVERIFY(!kvtest::GroupAlive(group));
    QVERIFY(!kvtest::ProcessAlive(read("child").toLongLong()));
    // The act and the document were saved before; the window is usable again.
    QVERIFY(QFileInfo(DocPath()).size() > 0);
    QVERIFY(!w.session().State.Modified);
    QVERIFY(w.isVisible());
    QVERIFY(!w.waitingForProgram());
    QVERIFY(w.control(u"Na_Print")->isEnabled());
    QVERIFY(!w.control(u"CancelRun")->isVisible());
}

void TestExport::finishedRunLeavesNoProcess()
{
    // A LibreOffice that writes its PDF and ends, leaving a process of its
    // own behind (as a soffice.bin can): the run ends it. The command-line
    // tool's way, waiting without an event loop.
    Program programs;
    const QByteArray dir = programs.folder().toUtf8();
    programs.Write(QStringLiteral("soffice"), "#!/bin/sh\n"
                                              "sleep 120 &\n"
                                              "echo $! > '" + dir + "/child'\n"
                                              "while [ $# -gt 0 ]; do\n"
                                              "  [ \"$1\" = --outdir ] && out=\"$2\"\n"
                                              "  shift\n"
                                              "done\n"
                                              "mkdir -p \"$out\" && printf '%%PDF-1.4\\n' > \"$out/document.pdf\"\n");
    QTemporaryDir out;
    const QString docx = out.filePath(QStringLiteral("акт.docx"));
    QVERIFY(QFile(docx).open(QIODevice::WriteOnly));
    const QString pdf = out.filePath(QStringLiteral("акт.pdf"));
    const Result converted = word::Office({programs.folder()}).ConvertToPdf(docx, pdf);
    QVERIFY2(converted.ok(), qPrintable(converted.message()));
    QCOMPARE(kvtest::ReadAll(pdf), QByteArray("%PDF-1.4\n"));
    QFile child(programs.dir.filePath(QStringLiteral("child")));
    QVERIFY(child.open(QIODevice::ReadOnly));
    const qint64 pid = child.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(!kvtest::ProcessAlive(pid));
}

KV_TEST_MAIN(TestExport, QApplication)
#include "tst_export.moc"
