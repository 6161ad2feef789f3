// SPDX-License-Identifier: Apache-2.0
// Centres a window within the available screen area and shrinks its client area where it does not fit.
#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace ostrelo {

WindowPlacement placeWithin(const QRect& available,
                            const QMargins& frame,
                            const QSize& designedClient,
                            int barsHeight,
                            int scrollBarExtent,
                            const QSize& smallestClient) {
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom() - barsHeight;
    // A client area cut short in one direction gets a scroll bar, which takes room in the other.
    bool vertical = roomHeight < designedClient.height();
    bool horizontal = roomWidth < designedClient.width() + (vertical ? scrollBarExtent : 0);
    vertical = vertical || roomHeight < designedClient.height() + (horizontal ? scrollBarExtent : 0);
    horizontal = horizontal || roomWidth < designedClient.width() + (vertical ? scrollBarExtent : 0);
    const QSize wanted(designedClient.width() + (vertical ? scrollBarExtent : 0),
                       designedClient.height() + (horizontal ? scrollBarExtent : 0));
    // Never larger than the design and its bars, never smaller than the smallest useful client area.
    const QSize shownClient(std::min(wanted.width(), std::max(roomWidth, smallestClient.width())),
                            std::min(wanted.height(), std::max(roomHeight, smallestClient.height())));
    const int outerWidth = shownClient.width() + frame.left() + frame.right();
    const int outerHeight = shownClient.height() + barsHeight + frame.top() + frame.bottom();
    QPoint position(available.left() + (available.width() - outerWidth) / 2,
                    available.top() + (available.height() - outerHeight) / 2);
    position.setX(std::max(position.x(), available.left()));
    position.setY(std::max(position.y(), available.top()));
    return {position, shownClient};
}

QMargins frameAround(const QWidget* window) {
    if (window->isVisible() && window->frameGeometry() != window->geometry())
        return QMargins(window->geometry().left() - window->frameGeometry().left(),
                        window->geometry().top() - window->frameGeometry().top(),
                        window->frameGeometry().right() - window->geometry().right(),
                        window->frameGeometry().bottom() - window->geometry().bottom());
    return QMargins(4, 32, 4, 4);
}

void keepWithinScreen(QWidget* window) {
    QScreen* shownOn = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (shownOn == nullptr)
        return;
    const QRect available = shownOn->availableGeometry();
    const QMargins frame = frameAround(window);
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    if (window->layout() != nullptr && window->layout()->sizeConstraint() == QLayout::SetDefaultConstraint)
        window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->maximumWidth() > room.width() || window->maximumHeight() > room.height())
        window->setMaximumSize(window->maximumSize().boundedTo(room).expandedTo(window->minimumSize()));
    window->resize(window->size().boundedTo(room));
    // The frame's corner within the area: the title bar never leaves it.
    QPoint corner = window->geometry().topLeft() - QPoint(frame.left(), frame.top());
    const int outerWidth = window->width() + frame.left() + frame.right();
    const int outerHeight = window->height() + frame.top() + frame.bottom();
    corner.setX(std::clamp(
        corner.x(), available.left(), std::max(available.left(), available.right() + 1 - outerWidth)));
    corner.setY(std::clamp(
        corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outerHeight)));
    // A dialog not placed yet is centred over its parent after its Show event (QDialog::showEvent),
    // unless a move marks it as placed: it keeps that unmarked, so it opens over the window, not in
    // the screen's corner.
    const bool placed = window->testAttribute(Qt::WA_Moved);
    window->move(corner);
    if (!placed)
        window->setAttribute(Qt::WA_Moved, false);
}

void ScreenFitter::watch(QWidget* window) {
    window->installEventFilter(new ScreenFitter(window));
}

bool ScreenFitter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        QPointer<QWidget> window = static_cast<QWidget*>(watched);
        keepWithinScreen(window);
        // Once more when the window manager has framed it and its frame is known.
        QTimer::singleShot(0, window, [window] {
            if (window != nullptr)
                keepWithinScreen(window);
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostrelo
