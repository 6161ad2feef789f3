// SPDX-License-Identifier: Apache-2.0
// FocusFrameStyle: a solid focus frame on buttons and check boxes.
#include "FocusFrameStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace ostrelo {

namespace {

void drawFrame(const QRect& place, const QPalette& palette, QPainter* painter) {
    painter->save();
    QPen pen(palette.color(QPalette::Highlight), FocusFrameStyle::frameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(place).adjusted(1, 1, -1, -1));
    painter->restore();
}

} // namespace

void FocusFrameStyle::drawPrimitive(PrimitiveElement element,
                                    const QStyleOption* option,
                                    QPainter* painter,
                                    const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        drawFrame(option->rect, option->palette, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusFrameStyle::drawControl(ControlElement element,
                                  const QStyleOption* option,
                                  QPainter* painter,
                                  const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // Some styles draw no focus frame on a push button at all; this one frames the whole button.
    if (element == CE_PushButton && (option->state & State_HasFocus) != 0)
        drawFrame(option->rect, option->palette, painter);
}

void installFocusFrameStyle() {
    if (qobject_cast<FocusFrameStyle*>(QApplication::style()) != nullptr)
        return;
    QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));
}

} // namespace ostrelo
