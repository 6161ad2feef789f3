// SPDX-License-Identifier: Apache-2.0
// SettingSpinBox: typed, stepped and set values all go through the setting's rule.
#include "SettingSpinBox.h"

#include <QLineEdit>

#include <cmath>
#include <string>

namespace ostrelo {

namespace {

// Longer than any number a field can hold with its decimals; keeps pasted junk out.
constexpr int maxTypedLength = 40;

bool mayStandInNumber(QChar c) {
    // The comma is let in only so that a typed "0,5" stays visible until the field takes the text over
    // and refuses it, as the command line does; it is never read as a separator.
    return c.isDigit() || c == u'.' || c == u',' || c == u'+' || c == u'-' || c == u'e' || c == u'E' ||
           c == u' ';
}

} // namespace

SettingSpinBox::SettingSpinBox(const SettingRule& rule, double singleStep, QWidget* parent)
    : QAbstractSpinBox(parent), m_rule(rule), m_singleStep(singleStep) {
    // The text is taken over on Enter and when the field loses focus, never per keystroke: rounding
    // halfway through typing "0.123456" would rewrite the text under the user's fingers.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setMaxLength(maxTypedLength);
    connect(this, &QAbstractSpinBox::editingFinished, this, &SettingSpinBox::commitText);
    showValue();
}

void SettingSpinBox::setValue(double value) {
    std::optional<double> shown = applySettingRule(m_rule, value);
    if (!shown) {
        showValue();
        return;
    }
    bool changed = *shown != m_value;
    m_value = *shown;
    showValue();
    if (changed)
        emit valueChanged(m_value);
}

void SettingSpinBox::commitText() {
    std::optional<double> typed = parseDecimalNumber(lineEdit()->text().toStdString());
    if (typed)
        setValue(*typed);
    else
        showValue();
}

QValidator::State SettingSpinBox::validate(QString& input, int&) const {
    if (input.size() > maxTypedLength)
        return QValidator::Invalid;
    for (QChar c : input)
        if (!mayStandInNumber(c))
            return QValidator::Invalid;
    std::optional<double> typed = parseDecimalNumber(input.toStdString());
    return typed && std::isfinite(*typed) ? QValidator::Acceptable : QValidator::Intermediate;
}

void SettingSpinBox::fixup(QString& input) const {
    // What cannot be read as a number gives way to the value shown before.
    if (!parseDecimalNumber(input.toStdString()))
        input = QString::fromStdString(formatSettingValue(m_rule, m_value));
}

void SettingSpinBox::stepBy(int steps) {
    commitText();
    setValue(m_value + steps * m_singleStep);
    selectAll();
}

QAbstractSpinBox::StepEnabled SettingSpinBox::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    if (!m_rule.hasRange)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (m_value < m_rule.maximum)
        enabled |= StepUpEnabled;
    if (m_value > m_rule.minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

void SettingSpinBox::showValue() {
    lineEdit()->setText(QString::fromStdString(formatSettingValue(m_rule, m_value)));
}

} // namespace ostrelo
