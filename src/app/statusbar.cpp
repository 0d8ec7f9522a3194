/*
 * StatusBar lays out a fixed row along the client's bottom edge, all by absolute coordinates: the
 * first panel (a message or the defect count), the gauge, the contact line, the archive line, the
 * clock panel and a cancel button. showMessage keeps the text and its start time in m_message and
 * m_since, and tick swaps it for the defect count once it has been held long enough. begin, set
 * and end widen the gauge and narrow the first panel, and layoutPanels then recomputes the contact
 * line's room. beginWaiting and endWaiting pair ProgramWait with the cancel button and the
 * message, and ProgramWait restores only the widgets it disabled, plus the focus.
 */
#include "app/statusbar.h"

#include "app/widgetform.h"
#include "form/formtable.h"
#include "texts/catalogue.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>

namespace kv {

namespace {

constexpr int Height = 21;
constexpr int FirstPanelWidth = 353;
constexpr int ClockWidth = 250;
constexpr int ArchiveWidth = 270;

} // namespace

StatusBar::StatusBar(const Clock &clock, QWidget *client) : QWidget(client), m_clock(clock)
{
    setObjectName(QStringLiteral("StatusBar1"));
    // Placed by absolute coordinates in the client's fixed layout, as every child below is.
    setGeometry(0, ClientHeight - Height, ClientWidth, Height);
    auto panel = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    };
    m_panel1 = panel("StatusPanel1");
    m_panel1->setAlignment(Qt::AlignCenter);
    m_panel1->setGeometry(0, 0, FirstPanelWidth, Height);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    // A zero width keeps the gauge out of sight without hiding it; begin gives it width and end
    // takes it back, and widenForMessage reads this width to tell whether a job runs.
    m_gauge->setGeometry(FirstPanelWidth, 0, 0, Height);
    m_contact = panel("StatusPanel2");
    m_contact->setText(QString::fromUtf8(FindCommand(u"StatusPanel2")->caption));
    // It fills the room between the first panel and the clock: ClientWidth - 353 - 250.
    m_contact->setGeometry(FirstPanelWidth, 0, ClientWidth - FirstPanelWidth - ClockWidth, Height);
    // Not a control of the form: the window shows it, no rule reads it.
    m_archive = panel("StatusArchive");
    m_archive->hide();
    m_panel3 = panel("StatusPanel3");
    m_panel3->setGeometry(ClientWidth - ClockWidth, 0, ClockWidth, Height);
    // Shown beside the clock only while LibreOffice or the print system runs.
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("CancelRun"));
    m_cancel->setText(CommandCaption(u"CancelRun"));
    // It is 90 pixels wide and sits directly left of the clock, over the contact or archive line.
    m_cancel->setGeometry(ClientWidth - ClockWidth - 90, 0, 90, Height);
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setShortcut(Qt::Key_Escape);
    m_cancel->hide();
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        // Disabled at once so that a second click or Escape does not emit twice; beginWaiting
        // enables it again.
        m_cancel->setEnabled(false);
        Q_EMIT cancelRequested();
    });
}

void StatusBar::addTo(Controls &controls)
{
    controls.add(this);
    for (QWidget *part : std::initializer_list<QWidget *>{m_panel1, m_gauge, m_contact, m_panel3, m_cancel})
        controls.add(part);
}

void StatusBar::showMessage(const QString &text)
{
    m_message = text;
    m_since = m_clock.now();
    m_panel1->setText(text);
    m_panel1->setToolTip(text);
    widenForMessage(true);
}

void StatusBar::showText(const QString &text) { m_panel1->setText(text); }

void StatusBar::tick(std::size_t defects, bool programRuns)
{
    const QDateTime now = m_clock.now();
    m_panel3->setText(ClockText(now));
    // The message ends only when no program runs and either HoldSeconds have passed or the clock
    // went back. Shown at 12:00:00, it is cleared by the tick at 12:00:05.
    if (!m_message.isEmpty() && !programRuns && (now < m_since || m_since.secsTo(now) >= HoldSeconds))
        m_message.clear();
    if (m_message.isEmpty()) {
        // Every tick with no message rewrites the count, which is why a showText text lasts only
        // until the next tick.
        m_panel1->setText(QStringLiteral("Неисправностей: ") + QString::number(defects));
        m_panel1->setToolTip(QString());
        widenForMessage(false);
    }
}

void StatusBar::showArchive(const QString &text)
{
    // Beside the clock, taking its room from the contact line.
    const int width = text.isEmpty() ? 0 : ArchiveWidth;
    m_archive->setText(text);
    m_archive->setToolTip(text);
    // The archive line is 270 wide and ends at the clock; with empty text it gets width 0 and is
    // hidden.
    m_archive->setGeometry(ClientWidth - ClockWidth - width, 0, width, Height);
    m_archive->setVisible(width > 0);
    // The contact line now ends where the archive begins; std::max keeps the width from going
    // negative. With contact x at 353, its width is ClientWidth - 873.
    m_contact->resize(std::max(0, ClientWidth - ClockWidth - width - m_contact->x()), Height);
}

// This is decided by visibility, so a hidden archive gives an empty line even if a text is still
// set.
QString StatusBar::archiveLine() const { return m_archive->isHidden() ? QString() : m_archive->text(); }

void StatusBar::beginWaiting(const QString &caption, const QList<QWidget *> &parts)
{
    // The status bar itself is passed as the exception, so «Отменить» stays usable.
    m_wait.begin(parts, this);
    showMessage(caption);
    m_cancel->setEnabled(true);
    m_cancel->show();
    m_cancel->raise();
}

void StatusBar::endWaiting()
{
    m_cancel->hide();
    // Controls come back before the message ends, so the next tick shows the count again.
    m_wait.end();
    endMessage();
}

void StatusBar::widenForMessage(bool on)
{
    // A message takes the contact line's room too, so a whole sentence fits;
    // not while a long job's gauge stands beside the panel.
    if (m_gauge->width() > 0)
        return;
    // The widened width is 353 plus the contact line's current width, so it stops short of a shown
    // archive line.
    m_panel1->setFixedWidth(on ? FirstPanelWidth + m_contact->width() : FirstPanelWidth);
    m_panel1->setAlignment(on ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    m_contact->setVisible(!on);
}

void StatusBar::begin(const QString &caption)
{
    // The message is ended first, while the gauge still has no width; after the gauge widens,
    // widenForMessage would return early and leave the panel wide.
    m_message.clear();
    widenForMessage(false);
    m_gauge->setFixedWidth(216);
    m_panel1->setFixedWidth(140);
    m_panel1->setText(caption);
    layoutPanels();
    set(0);
}

void StatusBar::set(int value)
{
    m_gauge->setValue(std::clamp(value, 0, 100));
    // repaint, not update: the job holds the thread, so a queued paint would not run until it
    // ends.
    repaint();
}

void StatusBar::end()
{
    // A zero width puts the bar back to its idle layout, which widenForMessage detects.
    m_gauge->setFixedWidth(0);
    m_panel1->setFixedWidth(FirstPanelWidth);
    layoutPanels();
}

void ProgramWait::begin(const QList<QWidget *> &parts, const QWidget *except)
{
    // The focus is taken before anything is disabled, since disabling the focused widget moves the
    // focus away.
    m_focus = QApplication::focusWidget();
    m_disabled.clear();
    for (QWidget *part : parts) {
        // Widgets already disabled are not recorded, so end leaves them disabled.
        if (part == except || !part->isEnabled())
            continue;
        part->setEnabled(false);
        m_disabled << part;
    }
}

void ProgramWait::end()
{
    // QPointer skips widgets deleted while the program ran.
    for (const QPointer<QWidget> &part : std::as_const(m_disabled))
        if (part)
            part->setEnabled(true);
    m_disabled.clear();
    if (m_focus)
        m_focus->setFocus();
}

void StatusBar::layoutPanels()
{
    // The contact line takes what the first panel and the gauge leave beside the clock.
    const int panel = m_panel1->width();
    const int gauge = m_gauge->width();
    m_panel1->move(0, 0);
    m_gauge->move(panel, 0);
    const int archive = m_archive->isHidden() ? 0 : m_archive->width();
    // The contact line runs from the end of the panel and gauge to the archive line or the clock.
    // When idle it starts at 353.
    m_contact->setGeometry(panel + gauge, 0, ClientWidth - ClockWidth - panel - gauge - archive, Height);
}

} // namespace kv
