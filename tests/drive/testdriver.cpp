/*
 * Drives the program's main window from lines on standard input and reports back as tab-separated
 * lines on standard output. readInput gathers bytes into lines, splits each at tabs and queues it.
 * runNext then runs the queue from a zero timer, at the top of the event loop. Meanwhile a 10 ms
 * timer runs answerBoxes, which handles whatever message box, file dialog or print preview is
 * modal, using the answers and file that earlier commands stored in m_answers and m_file.
 */
#include "testdriver.h"

#include "keyboard.h"

#include "app/Osnovn_Unit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QScreen>

#include <cstdio>

#include <unistd.h>

namespace kv {

// The window is the QObject parent, so the driver lives as long as the window. The notifier
// watches the standard input descriptor for readable data.
TestDriver::TestDriver(TAForm1 &window)
    : QObject(&window), m_w(window), m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_input, &QSocketNotifier::activated, this, &TestDriver::readInput);
    connect(&m_boxes, &QTimer::timeout, this, &TestDriver::answerBoxes);
    // Answers for what the start asks before any command can come (the recovery question).
    m_answers = qEnvironmentVariable("KARVELON_DRIVE_ANSWERS").split(u'|', Qt::SkipEmptyParts);
    // The poll starts before "ready" is written, so a box the start shows is answered even before
    // the test sends anything.
    m_boxes.start(10);
    say(QStringLiteral("ready"));
}

void TestDriver::say(const QString &line)
{
    QString one = line;
    // Keeps every report on one output line: a text "A\nB" goes out as "A|B".
    one.replace(u'\n', u'|');
    std::fputs((one + u'\n').toUtf8().constData(), stdout);
    // Flushed at once, because standard output to a pipe is block-buffered and the test waits for
    // each line.
    std::fflush(stdout);
}

void TestDriver::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A read of zero means end of file and a negative one an error; either way the notifier is
    // disabled so it does not fire again before the exit.
    if (n <= 0) {
        // The test is gone (ended, or killed): so is the program.
        m_input.setEnabled(false);
        QCoreApplication::exit(0);
        return;
    }
    // An unfinished line stays in m_pending until its newline comes: reading "do\tSa" and then
    // "ve\n" queues one command, ["do", "Save"].
    m_pending.append(buffer, n);
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_commands.append(QString::fromUtf8(m_pending.left(end)).split(u'\t'));
        m_pending.remove(0, end + 1);
    }
    // Commands run one after another at the top, never inside a box's loop.
    QTimer::singleShot(0, this, &TestDriver::runNext);
}

void TestDriver::runNext()
{
    // A command may spin a nested event loop, where another readInput's zero timer can fire. The
    // guard leaves those commands queued, and the outer while loop takes them in order.
    if (m_running)
        return;
    m_running = true;
    while (!m_commands.isEmpty())
        run(m_commands.takeFirst());
    m_running = false;
}

void TestDriver::run(const QStringList &f)
{
    // value() gives an empty string for a missing field, so a line with fewer fields runs with
    // empty arguments.
    const QString what = f.value(0);
    const QString a = f.value(1);
    const QString b = f.value(2);
    if (what == u"text") {
        m_w.form().setText(a, b);
    } else if (what == u"tick") {
        m_w.form().setTicked(a, b == u"1");
    } else if (what == u"keys") {
        // The window's shortcuts (F4) answer only in the active window.
        m_w.activateWindow();
        // The keys are pressed even when the window never became active; "not active" only tells
        // the test.
        if (!QTest::qWaitForWindowActive(&m_w))
            say(QStringLiteral("not active"));
        kvtest::Keyboard keyboard;
        keyboard.keys(a);
    } else if (what == u"answer") {
        m_answers << a;
    } else if (what == u"file") {
        m_file = a;
    } else if (what == u"open") {
        // The window's own opening of a named act: its question, its reading.
        m_w.runCommand([&] { m_w.OpenActFile(a); });
    } else if (what == u"list") {
        m_w.runCommand([&] { m_w.FileListBox1ListBoxDblClick(a); });
    } else if (what == u"do" && a == u"Print") {
        m_w.run(Command::ActToPrinter);
    } else if (what == u"do") {
        m_w.runCommand([&] {
            if (a == u"Dalee")
                m_w.DaleeClick();
            else if (a == u"Save")
                m_w.Soh_menClick();
            else if (a == u"Open")
                m_w.Otk_FailClick();
            else if (a == u"Mode")
                m_w.DisprClick();
            else if (a == u"Analysis")
                m_w.Anal_KMOClick();
            else if (a == u"New")
                m_w.New_MenClick();
        });
    } else if (what == u"fonts") {
        reportFonts();
    } else if (what == u"state") {
        say(QStringLiteral("state\t") + m_w.session().State.HeldBy);
    } else if (what == u"defects") {
        say(QStringLiteral("state\t") + m_w.session().State.HeldBy);
        say(QStringLiteral("mode\t%1\t%2")
                .arg(m_w.session().State.ProgramMode == DispatcherMode ? QStringLiteral("dispatcher")
                                                                       : QStringLiteral("act"),
                     m_w.session().State.CurrentActPath));
        // The done date is written as its number, converted to qint64.
        for (const DefectRecord &r : m_w.session().Defects)
            say(QStringLiteral("defect\t%1\t%2\t%3").arg(r.Place).arg(r.Kind).arg(qint64(r.DoneDate)));
    } else if (what == u"quit") {
        // close() is false when the window refused to close. The quit is queued, so this command's
        // "done" is still written before the program leaves.
        if (m_w.close())
            QTimer::singleShot(0, qApp, &QApplication::quit);
        else
            say(QStringLiteral("kept open"));
    }
    // Answers given for a command are for that command only.
    if (what != u"answer" && what != u"file" && what != u"text" && what != u"tick")
        m_answers.clear();
    say(QStringLiteral("done"));
}

namespace {

// Written as x,y,width,height, for example "0,0,1920,1040".
QString Rect(const QRect &r) { return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// A «Печать» button the user sees: shown, and inside the preview's window.
bool PrintButtonInView(const QWidget &preview)
{
    // The dialog's "Print" as the installed translation spells it, so the button is found in
    // either language.
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (const QAbstractButton *button : preview.findChildren<QAbstractButton *>()) {
        // Drops the mnemonic '&' and the ellipsis, so "&Print…" compares equal to "Print".
        const QString text = button->text().remove(u'&').remove(u'…');
        if ((text == print || text == u"Печать") && button->isVisible()
            && preview.rect().contains(QRect(button->mapTo(&preview, QPoint()), button->size())))
            return true;
    }
    return false;
}

} // namespace

void TestDriver::reportFonts()
{
    // QFontInfo names the family actually resolved, not the one asked for.
    const QFontInfo boxes(QApplication::font());
    say(QStringLiteral("font\t") + boxes.family() + u'\t' + QString::number(int(boxes.fixedPitch())));
    const auto check = [this](const QWidget *w, const QString &text) {
        const QFontMetrics metrics(w->font());
        // Checked as UCS-4, so a character outside the BMP is one code point. Each text is
        // reported at most once, at its first character the font lacks.
        for (const char32_t c : text.toUcs4())
            if (!QChar::isSpace(c) && QChar::isPrint(c) && !metrics.inFontUcs4(c)) {
                say(QStringLiteral("missing\t") + (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) + u'\t' + text);
                return;
            }
    };
    // findChildren searches recursively, so menus and nested widgets are reached. The menu bar's
    // own actions are checked after this loop.
    for (const QWidget *w : m_w.findChildren<QWidget *>()) {
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            check(w, button->text());
        else if (const auto *label = qobject_cast<const QLabel *>(w))
            check(w, label->text());
        else if (const auto *group = qobject_cast<const QGroupBox *>(w))
            check(w, group->title());
        else if (const auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                check(w, combo->itemText(i));
        else if (const auto *menu = qobject_cast<const QMenu *>(w))
            for (const QAction *a : menu->actions())
                check(w, a->text());
    }
    for (const QAction *a : m_w.menuBar()->actions())
        check(m_w.menuBar(), a->text());
}

void TestDriver::answerBoxes()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
        // Laid out and shown a moment first, as the user sees it.
        if (!preview->isVisible())
            return;
        // An invalid timer means this preview has not been seen yet. Invalidating it after the
        // report lets the next preview wait its own 300 ms.
        if (!m_previewShown.isValid())
            m_previewShown.start();
        if (m_previewShown.elapsed() < 300)
            return;
        m_previewShown.invalidate();
        say(QStringLiteral("preview\t") + Rect(preview->frameGeometry()) + u'\t'
            + Rect(preview->screen()->availableGeometry()) + u'\t' + QString::number(int(PrintButtonInView(*preview))));
        // Rejecting closes the preview without printing.
        preview->reject();
        return;
    }
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        if (!dialog->isVisible())
            return;
        // The path typed into the dialog's name field, then "Открыть".
        dialog->setDirectory(QFileInfo(m_file).absolutePath());
        dialog->selectFile(QFileInfo(m_file).fileName());
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box)
        return;
    // The first answer given that the box offers (answers for boxes that did
    // not come wait for theirs).
    QAbstractButton *press = nullptr;
    // Answers are tried in the order given, so the earliest that the box offers wins, and only it
    // is removed. With answers ["Да", "Нет"] and a box offering "Нет" and "Отмена", "Нет" is
    // pressed and "Да" waits for a later box.
    for (qsizetype i = 0; i < m_answers.size() && !press; ++i)
        for (QAbstractButton *button : box->buttons())
            if (!press && button->text().remove(u'&') == m_answers[i]) {
                press = button;
                m_answers.removeAt(i);
            }
    // With no answer that matches, a single button is pressed; otherwise the escape button, or the
    // last button when there is none.
    if (!press && box->buttons().size() == 1)
        press = box->buttons().constFirst();
    else if (!press)
        press = box->escapeButton() ? box->escapeButton() : box->buttons().constLast();
    say(QStringLiteral("box\t") + box->text().simplified() + u'\t' + press->text().remove(u'&'));
    press->click();
}

} // namespace kv
