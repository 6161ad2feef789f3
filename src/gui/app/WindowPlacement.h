// SPDX-License-Identifier: Apache-2.0
// Where a fixed-size window goes on a screen that may be too small for it.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ostrelo {

struct WindowPlacement {
    // The top left corner of the window's frame.
    QPoint position;
    // The size of the client area as shown, its scroll bars included; what it cannot show of the
    // design is reached by scrolling.
    QSize shownClient;
};

// `available`: the screen's area without panels and docks; `frame`: what the window manager adds
// around the window (title bar, borders); `designedClient`: the client area the design wants;
// `barsHeight`: the menu and status bars above and below it; `scrollBarExtent`: the width of a scroll
// bar, which a client area cut short in one direction needs in the other. The window is centred and kept
// inside the available area, title bar included; where the area is too small for the design, the client area
// shrinks to what fits (at least `smallestClient`) and scrolls. On a screen smaller even than that, the title
// bar stays at the area's top left corner, within reach.
WindowPlacement placeWithin(const QRect& available,
                            const QMargins& frame,
                            const QSize& designedClient,
                            int barsHeight,
                            int scrollBarExtent,
                            const QSize& smallestClient = QSize(160, 80));

// What the window manager adds around `window`: the real frame once it is framed, a title bar and thin
// borders until then.
QMargins frameAround(const QWidget* window);

// Shrinks a window that may be resized to the available area of its screen, frame included, and moves
// it inside, title bar first. Its minimum size gives way where the screen is smaller.
void keepWithinScreen(QWidget* window);

// Watches a window (a file dialog, a message box: windows the program does not build itself) and keeps
// it within its screen each time it is shown, and again once the window manager has framed it.
class ScreenFitter : public QObject {
    Q_OBJECT

  public:
    // Owned by `window`.
    static void watch(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};

} // namespace ostrelo
