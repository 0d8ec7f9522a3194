#include "app/screenfit.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kv {

namespace {

// What a window manager's title bar and borders take around the window.
constexpr QSize kFrameRoom(16, 48);

} // namespace

void MakeClientScroll(QMainWindow &window, QWidget *client, QWidget *statusBar)
{
    auto *frame = new QWidget(&window);
    frame->setObjectName(QStringLiteral("ClientFrame"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("ClientScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Tab goes from field to field as before: the view itself takes no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The bar keeps its width and place; the client gives up its bottom strip.
    const int barHeight = statusBar->height();
    client->setFixedSize(client->width(), client->height() - barHeight);
    statusBar->setParent(frame);
    statusBar->setFixedSize(client->width(), barHeight);
    scroll->setWidget(client);
    layout->addWidget(scroll, 1);
    layout->addWidget(statusBar, 0, Qt::AlignLeft);
    window.setCentralWidget(frame);
}

QSize FittedWindowSize(const QMainWindow &window, QSize client, const QScreen *screen)
{
    const int menu = window.menuBar() ? window.menuBar()->sizeHint().height() : 0;
    const QSize whole(client.width(), client.height() + menu);
    if (!screen)
        return whole;
    const QSize room = screen->availableGeometry().size() - kFrameRoom;
    if (whole.width() <= room.width() && whole.height() <= room.height())
        return whole;
    // Cut in one direction, the scroll bar of that direction takes room in the other.
    const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize wanted = whole;
    if (whole.height() > room.height())
        wanted.rwidth() += bar;
    if (whole.width() > room.width())
        wanted.rheight() += bar;
    return wanted.boundedTo(room);
}

QPoint FittedWindowPlace(QSize window, const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    QPoint place = area.center() - QRect(QPoint(), window).center();
    // The frame's title bar above the window must stay on the screen.
    place.setX(std::max(place.x(), area.left()));
    place.setY(std::max(place.y(), area.top() + kFrameRoom.height() / 2));
    return place;
}

} // namespace kv
