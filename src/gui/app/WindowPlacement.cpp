// SPDX-License-Identifier: Apache-2.0
// Centres a window within the available screen area and shrinks its client area where it does not fit.
#include "WindowPlacement.h"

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

} // namespace ostrelo
