#include "testdriver.h"

#include "app/Osnovn_Unit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

#include <unistd.h>

namespace kv {

TestDriver::TestDriver(TAForm1 &window)
    : QObject(&window), m_w(window), m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_input, &QSocketNotifier::activated, this, &TestDriver::readInput);
    connect(&m_boxes, &QTimer::timeout, this, &TestDriver::answerBoxes);
    m_boxes.start(10);
    say(QStringLiteral("ready"));
}

void TestDriver::say(const QString &line)
{
    QString one = line;
    one.replace(u'\n', u'|');
    std::fputs((one + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void TestDriver::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The test is gone (ended, or killed): so is the program.
        m_input.setEnabled(false);
        QCoreApplication::exit(0);
        return;
    }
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
    if (m_running)
        return;
    m_running = true;
    while (!m_commands.isEmpty())
        run(m_commands.takeFirst());
    m_running = false;
}

void TestDriver::run(const QStringList &f)
{
    const QString what = f.value(0);
    const QString a = f.value(1);
    const QString b = f.value(2);
    if (what == u"text") {
        m_w.form().setText(a, b);
    } else if (what == u"tick") {
        m_w.form().setTicked(a, b == u"1");
    } else if (what == u"answer") {
        m_answers << a;
    } else if (what == u"file") {
        m_file = a;
    } else if (what == u"open") {
        // The window's own opening of a named act: its question, its reading.
        m_w.runCommand([&] { m_w.OpenActFile(a); });
    } else if (what == u"list") {
        m_w.runCommand([&] { m_w.FileListBox1ListBoxDblClick(a); });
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
    } else if (what == u"state") {
        say(QStringLiteral("state\t") + m_w.session().State.HeldBy);
    } else if (what == u"defects") {
        say(QStringLiteral("state\t") + m_w.session().State.HeldBy);
        say(QStringLiteral("mode\t%1\t%2")
                .arg(m_w.session().State.ProgramMode == DispatcherMode ? QStringLiteral("dispatcher")
                                                                       : QStringLiteral("act"),
                     m_w.session().State.CurrentActPath));
        for (const DefectRecord &r : m_w.session().Defects)
            say(QStringLiteral("defect\t%1\t%2\t%3").arg(r.Place).arg(r.Kind).arg(qint64(r.DoneDate)));
    } else if (what == u"quit") {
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

void TestDriver::answerBoxes()
{
    QWidget *modal = QApplication::activeModalWidget();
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
    for (qsizetype i = 0; i < m_answers.size() && !press; ++i)
        for (QAbstractButton *button : box->buttons())
            if (!press && button->text().remove(u'&') == m_answers[i]) {
                press = button;
                m_answers.removeAt(i);
            }
    if (!press && box->buttons().size() == 1)
        press = box->buttons().constFirst();
    else if (!press)
        press = box->escapeButton() ? box->escapeButton() : box->buttons().constLast();
    say(QStringLiteral("box\t") + box->text().simplified() + u'\t' + press->text().remove(u'&'));
    press->click();
}

} // namespace kv
