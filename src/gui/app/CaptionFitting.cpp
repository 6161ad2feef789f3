// SPDX-License-Identifier: Apache-2.0
// Shrinks the font of captions that do not fit their controls.
#include "CaptionFitting.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace ostrelo {

namespace {

constexpr double smallestPoints = 6.0;
constexpr double pointStep = 0.5;

bool fits(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->wordWrap())
            return label->heightForWidth(label->width()) <= label->height();
        return label->sizeHint().width() <= label->width();
    }
    return control->sizeHint().width() <= control->width();
}

// The font a control had before its first fitting: its own when the design set one, else none, so
// that it goes on taking its window's font.
constexpr char designedFontProperty[] = "ostreloDesignedFont";

void fitCaption(QWidget* control) {
    QVariant designed = control->property(designedFontProperty);
    if (!designed.isValid()) {
        designed = control->testAttribute(Qt::WA_SetFont) ? QVariant::fromValue(control->font())
                                                          : QVariant::fromValue(QFont());
        control->setProperty(designedFontProperty, designed);
    }
    control->setFont(designed.value<QFont>());
    QFont font = control->font();
    while (!fits(control) && font.pointSizeF() - pointStep >= smallestPoints) {
        font.setPointSizeF(font.pointSizeF() - pointStep);
        control->setFont(font);
    }
}

} // namespace

void fitCaptions(QWidget* window) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(control);
        if (label != nullptr && label->pixmap().isNull() && !label->text().isEmpty())
            fitCaption(label);
        else if (auto* button = qobject_cast<QAbstractButton*>(control);
                 button != nullptr && !button->text().isEmpty())
            fitCaption(button);
    }
}

} // namespace ostrelo
