// SPDX-License-Identifier: Apache-2.0
// SettingSpinBox: typed, stepped and set values all go through the setting's rule.
#include "SettingSpinBox.h"

#include "gui/localisation/QtText.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <cmath>
#include <string>

namespace ostrelo {

namespace {

// Longer than any number a field can hold with its decimals; keeps pasted junk out.
constexpr int maxTypedLength = 40;

// What may stand in the field while a number is typed: each prefix of one, blanks around it.
const QRegularExpression& partialNumber() {
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d*([.,]\\d*)?([eE][+-]?\\d*)?\\s*$"));
    return pattern;
}

std::optional<double> readTyped(const QString& text) {
    return parseDecimalNumber(withDecimalPoint(text).toStdString());
}

// A bound as the range's message shows it: whole bounds without decimals.
QString boundText(double bound) {
    const SettingRule shown{false, 0, 0, bound == std::trunc(bound) ? 0 : 6};
    return QString::fromStdString(formatSettingValue(shown, bound));
}

} // namespace

QString withDecimalPoint(QString text) {
    return text.replace(u',', u'.');
}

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
    m_outOfRange = false;
    showValue();
    updateRefusal();
    if (changed)
        emit valueChanged(m_value);
}

void SettingSpinBox::commitText() {
    std::optional<double> typed = readTyped(lineEdit()->text());
    if (!typed || !std::isfinite(*typed)) {
        m_outOfRange = false;
        showValue();
        updateRefusal();
        return;
    }
    if (m_rule.hasRange && (*typed < m_rule.minimum || *typed > m_rule.maximum)) {
        // Shown as typed, with the range said, rather than changed to a bound behind the user's back.
        m_outOfRange = true;
        updateRefusal();
        return;
    }
    setValue(*typed);
}

void SettingSpinBox::setZeroRefused(bool refused) {
    m_zeroRefused = refused;
    updateRefusal();
}

QString SettingSpinBox::refusal() const {
    if (m_outOfRange)
        return translateText(QStringLiteral("Erlaubt sind Werte von %1 bis %2."))
            .arg(boundText(m_rule.minimum), boundText(m_rule.maximum));
    if (m_zeroRefused && m_value == 0.0)
        return translateText(
            QStringLiteral("Die Toleranz darf nicht 0 sein: bei 0 wird nichts konvertiert."));
    return QString();
}

void SettingSpinBox::updateRefusal() {
    const QString reason = refusal();
    // A refused text stands out until it is mended; the tooltip says why.
    QPalette colours = palette();
    colours.setColor(QPalette::Base,
                     reason.isEmpty() ? QPalette().color(QPalette::Base) : QColor(255, 205, 205));
    setPalette(colours);
    setToolTip(reason);
    if (reason != m_shownRefusal) {
        m_shownRefusal = reason;
        emit refusalChanged(reason);
    }
}

int SettingSpinBox::widthForLargestValue() const {
    double largest = m_rule.hasRange ? std::max(std::abs(m_rule.minimum), std::abs(m_rule.maximum)) : 1e6;
    QString text = QString::fromStdString(formatSettingValue(m_rule, largest));
    if (m_rule.hasRange ? m_rule.minimum < 0 : true)
        text.prepend(u'-');
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // The line edit's own margins, its frame and the arrows.
    const int textWidth = fontMetrics().horizontalAdvance(text) + 2 * 2 + 4;
    const QRect editField =
        style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    return textWidth + (width() - editField.width());
}

QValidator::State SettingSpinBox::validate(QString& input, int&) const {
    if (input.size() > maxTypedLength)
        return QValidator::Invalid;
    if (!partialNumber().match(input).hasMatch())
        return QValidator::Invalid;
    std::optional<double> typed = readTyped(input);
    return typed && std::isfinite(*typed) ? QValidator::Acceptable : QValidator::Intermediate;
}

void SettingSpinBox::fixup(QString& input) const {
    // What cannot be read as a number gives way to the value shown before.
    if (!readTyped(input))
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
