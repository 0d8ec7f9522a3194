// karvelon-test: gui
// Whatever command changed the act, every part of the window follows it:
// after each command of the command table, in both modes, the recovery file,
// the title and the list agree with the session. The real window offscreen,
// its menus and buttons triggered as a user would, every box answered.
#include "windowparts.h"
#include "app/Osnovn_Unit.h"
#include "app/defectmodel.h"
#include "app/documentdesk.h"
#include "app/listpanel.h"
#include "entry/actcommands.h"
#include "entry/filecommands.h"
#include "entry/recovery.h"
#include "form/formtable.h"
#include "texts/rowtexts.h"
#include "word/office.h"
#include "files.h"
#include "formrules.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QtTest>

using namespace kv;

namespace {

// The fixed day for both the stored act and the window's clock, so a defect marked done in the
// dispatcher gets a done date the test can predict.
const QDate Today(2012, 3, 10);

// Answers every modal window while a command runs: a message box with the
// button of that text when it offers one (else its escape button), the open
// dialog with the given act, any other dialog (looks, print preview) closed.
class Answerer : public QObject {
public:
    // The timer fires every 5 ms, but only while an event loop runs, so it answers boxes inside a
    // command's modal loops; it stops when the answerer leaves scope at the end of the test row.
    Answerer(QString button, QString file) : m_button(std::move(button)), m_file(std::move(file))
    {
        connect(&m_timer, &QTimer::timeout, this, &Answerer::poll);
        m_timer.start(5);
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The fallback is the escape button, or the first button when there is none; the loop
            // then prefers the button whose text, with mnemonic ampersands removed, equals the
            // wanted answer, so "&Да" matches "Да".
            QAbstractButton *press = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            for (QAbstractButton *b : box->buttons())
                if (b->text().remove(u'&') == m_button)
                    press = b;
            press->click();
        } else if (auto *open = qobject_cast<QFileDialog *>(modal)) {
            // The folder and the name are set apart, so the dialog selects the stored act wherever
            // the home directory lies.
            open->setDirectory(QFileInfo(m_file).absolutePath());
            open->selectFile(QFileInfo(m_file).fileName());
            // Calling accept directly closes the dialog with the stored act selected, as if the
            // user pressed Open.
            QMetaObject::invokeMethod(open, "accept", Qt::DirectConnection);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            // Rejecting keeps the other dialogs, such as looks or print preview, from changing the
            // session.
            dialog->reject();
        }
    }

    QString m_button, m_file;
    QTimer m_timer;
};

// Each ticked box gives a defect at the typed place once "Далее" is pressed: the two calls below,
// with two boxes and then one, make the three defects the test checks.
void enterPlace(TAForm1 &w, const QString &place, const QStringList &boxes)
{
    w.form().setText(u"Edit1", place);
    for (const QString &box : boxes)
        w.form().setTicked(box, true);
    w.DaleeClick();
}

// This header differs from the stored act's (date 05.03.2012, section 3), so the new act and the
// stored one cannot be mistaken for each other.
void typeHeader(Form &f)
{
    f.setText(u"DateEdit1", QStringLiteral("05.03.2012"));
    f.setText(u"ComboBoxNO", QStringLiteral("3"));
    f.setText(u"ComboBox2", QStringLiteral("Лида"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
}

// An act of three defects on disk, none done: the one the dispatcher works on
// and the open dialog picks.
QString storeAct()
{
    // The rules run on the form without widgets: two places, three defects, then Soh_menClick
    // writes the act to disk. qFatal ends the whole run, since no row can open the act without it.
    kvtest::RuleDrive d(Today);
    d.form.setText(u"DateEdit1", QStringLiteral("01.03.2012"));
    d.form.setText(u"ComboBoxNO", QStringLiteral("2"));
    d.form.setText(u"ComboBox2", QStringLiteral("Слоним"));
    d.form.setText(u"Edit6", QStringLiteral("Иванов"));
    d.form.setText(u"Edit1", QStringLiteral("Стр.1"));
    d.form.setTicked(u"CheckBox131", true);
    d.form.setTicked(u"CheckBox128", true);
    d.dalee();
    d.form.setText(u"Edit1", QStringLiteral("Стр.2"));
    d.form.setTicked(u"CheckBox131", true);
    d.dalee();
    d.Soh_menClick();
    const QString path = kvtest::ActsDir() + QStringLiteral("/ПД-2 01.03.2012.cod");
    if (!QFileInfo::exists(path))
        qFatal("the stored act was not written");
    return path;
}

// What a failure says: which of the three disagrees with the session, and how.
QString disagreement(TAForm1 &w)
{
    // Checks run in a fixed order (title, row count, each cell, recovery file), and the first
    // mismatch is returned; an empty string means all agree.
    const Session &s = w.session();
    if (w.windowTitle() != WindowTitle(s))
        return QStringLiteral("title «%1», session «%2»").arg(w.windowTitle(), WindowTitle(s));

    const DefectModel *model = kvtest::ListModel(w);
    if (model->rowCount() != int(s.Defects.size()))
        return QStringLiteral("list of %1 rows, session of %2").arg(model->rowCount()).arg(s.Defects.size());
    // An unreadable header date is passed to RowText as NaN rather than skipped.
    const std::optional<Day> date = ParseDate(w.form().text(u"DateEdit1"));
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < RowColumnCount; ++column) {
            const QString shown = model->data(model->index(row, column), Qt::DisplayRole).toString();
            // Rows are shown numbered from 1, hence row + 1.
            const QString is =
                RowText(s.Defects[std::size_t(row)], row + 1, date ? *date : qQNaN(), column);
            if (shown != is)
                return QStringLiteral("row %1 column %2 shows «%3», the session «%4»").arg(row).arg(column).arg(shown, is);
        }

    // The recovery file holds exactly what is on screen and on no disk, or nothing.
    const std::optional<Recovery> kept = ReadRecovery();
    // An act counts as on disk only when it is unmodified and has a current or a saved path.
    const bool onDisk =
        !s.State.Modified && (!s.State.CurrentActPath.isEmpty() || !s.State.SavedActPath.isEmpty());
    // A hidden window, such as one left after a quit command, must leave no recovery file even
    // with defects in the session.
    const bool unsaved = w.isVisible() && HasUnsavedWork(s) && !onDisk;
    if (!unsaved)
        return kept ? QStringLiteral("a recovery file is left of an act that is on disk or gone") : QString();
    if (!kept)
        return QStringLiteral("no recovery file for %1 unsaved defects").arg(s.Defects.size());
    // The message gives the count of done defects (non-zero DoneDate) on each side, since marking
    // done is the dispatcher's change.
    if (kept->Defects != s.Defects)
        return QStringLiteral("the recovery file holds %1 defects (%2 done), the session %3 (%4 done)")
            .arg(kept->Defects.size())
            .arg(std::count_if(kept->Defects.begin(), kept->Defects.end(), [](auto &r) { return r.DoneDate != 0; }))
            .arg(s.Defects.size())
            .arg(std::count_if(s.Defects.begin(), s.Defects.end(), [](auto &r) { return r.DoneDate != 0; }));
    if (kept->Header != HeaderFromForm(w.form()))
        return QStringLiteral("the recovery file holds another header");
    if (kept->Mode != s.State.ProgramMode)
        return QStringLiteral("the recovery file holds mode %1, the session %2").arg(kept->Mode).arg(s.State.ProgramMode);
    if (kept->CurrentActPath != s.State.CurrentActPath)
        return QStringLiteral("the recovery file names «%1», the session «%2»")
            .arg(kept->CurrentActPath, s.State.CurrentActPath);
    return {};
}

void trigger(TAForm1 &w, const CommandSpec &c)
{
    const QString name = QString::fromLatin1(c.name);
    if (c.kind == CommandKind::MenuItem) {
        QAction *a = w.action(name);
        // A failed QVERIFY2 here returns from trigger only; the failure is still recorded for the
        // row.
        QVERIFY2(a, c.name);
        // A disabled command is not run, and the row then checks that the unchanged window still
        // agrees.
        if (a->isEnabled())
            a->trigger();
    } else {
        auto *b = qobject_cast<QAbstractButton *>(w.control(name));
        QVERIFY2(b, c.name);
        if (b->isEnabled())
            b->click();
    }
}

} // namespace

class TestFollowing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The guide and documents go to no real browser or viewer.
        const QString bin = QDir::homePath() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // The stub exits 0 at once; putting its folder first in PATH makes it the xdg-open that is
        // found.
        kvtest::WriteAll(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    }

    // Each command except Command::None gives four rows: act or dispatcher mode, each answered
    // "Нет" and "Да".
    void everyCommandKeepsTheWindowWithTheSession_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("dispatcher");
        QTest::addColumn<QString>("answer");
        for (const CommandSpec &c : FormCommands()) {
            if (c.command == Command::None)
                continue;
            for (const bool dispatcher : {false, true})
                for (const QString &answer : {QStringLiteral("Нет"), QStringLiteral("Да")})
                    QTest::addRow("%s %s %s", c.name, dispatcher ? "dispatcher" : "act", qPrintable(answer))
                        << QString::fromLatin1(c.name) << dispatcher << answer;
        }
    }
    void everyCommandKeepsTheWindowWithTheSession()
    {
        QFETCH(QString, command);
        QFETCH(bool, dispatcher);
        QFETCH(QString, answer);
        // Each row starts from a home holding only the freshly stored act and no recovery file.
        kvtest::CleanHome();
        RemoveRecovery();
        const QString stored = storeAct();

        FixedClock clock(Today);
        TAForm1 w(clock);
        w.documents().useOffice(word::Office(QStringList{QDir::homePath() + QStringLiteral("/bin")}));
        w.show();
        // No recovery file exists at this point, so nothing is offered and the session starts
        // empty.
        w.OfferRecovery();
        if (dispatcher) {
            w.DisprClick();
            // Opening the stored act, entering 1 in Edit155 and pressing "Далее" marks the first
            // defect done today.
            w.FileListBox1ListBoxDblClick(stored);
            w.form().setText(u"Edit155", QStringLiteral("1"));
            w.DaleeClick();
            QCOMPARE(w.session().Defects.at(0).DoneDate, DayFromDate(Today));
        } else {
            typeHeader(w.form());
            enterPlace(w, QStringLiteral("Стр.5"), {QStringLiteral("CheckBox131"), QStringLiteral("CheckBox128")});
            enterPlace(w, QStringLiteral("Стр.7"), {QStringLiteral("CheckBox131")});
            QCOMPARE(w.session().Defects.size(), std::size_t(3));
        }
        // A row is selected so that commands acting on the selection have one.
        w.list().selectRow(0);
        // The baseline check makes a later mismatch the command's doing, not the setup's.
        QCOMPARE(disagreement(w), QString());

        // The answerer is made only now, so no setup box is answered by it.
        Answerer answers(answer, stored);
        trigger(w, *FindCommand(command));
        QCOMPARE(disagreement(w), QString());
    }
};

KV_TEST_MAIN(TestFollowing, QApplication)
#include "tst_following.moc"
