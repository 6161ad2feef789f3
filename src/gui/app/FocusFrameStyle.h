// SPDX-License-Identifier: Apache-2.0
// FocusFrameStyle: the platform's style with a focus frame that can be seen.
#pragma once

#include <QProxyStyle>

namespace ostrelo {

// The frame around the control that has the keyboard focus is drawn solid, two pixels wide, in the
// selection colour; Qt's own is a dotted line of one pixel that is hard to find on a button.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT

  public:
    using QProxyStyle::QProxyStyle;

    static constexpr int frameWidth = 2;

    void drawPrimitive(PrimitiveElement element,
                       const QStyleOption* option,
                       QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element,
                     const QStyleOption* option,
                     QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Puts the style on the application, over the style it has.
void installFocusFrameStyle();

} // namespace ostrelo
