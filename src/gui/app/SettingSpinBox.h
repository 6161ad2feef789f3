// SPDX-License-Identifier: Apache-2.0
// SettingSpinBox: the numeric field of a conversion setting, held to the setting's rules.
#pragma once

#include "basics/ConversionSettings.h"

#include <QAbstractSpinBox>
#include <QString>

namespace ostrelo {

// Holds the value as the text it shows. Both the point and the comma mean the decimal point, whatever
// the locale (users type what their keyboard's number pad gives); what cannot become a number is refused
// as it is typed. A typed value outside the range is not changed: it stays as typed, the field is
// marked, and refusal() says the range, until the user types a value within it; the field's value stays
// the one it held before. Values set from code (stored settings, the start) go through the rule (range,
// then rounding to the shown decimals). Qt's own spin boxes get several of these wrong: QDoubleSpinBox
// drops the sixth typed decimal instead of rounding, QSpinBox refuses the fourth digit of 5000 in
// 1..1000, and a comma is read as a group separator.
class SettingSpinBox : public QAbstractSpinBox {
    Q_OBJECT

  public:
    SettingSpinBox(const SettingRule& rule, double singleStep, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Puts the value through the rule and shows it; a value that is not finite changes nothing.
    void setValue(double value);
    // Takes over what the user typed: a number within the range goes through the rule, one outside it
    // stays as typed and is refused, anything else brings back the value shown before. Runs on Enter,
    // when the field loses focus, and before anyone reads the field.
    void commitText();

    // A tolerance of 0 converts nothing: with this set, 0 is refused with that reason.
    void setZeroRefused(bool refused);
    // Why the field's text cannot be used, in the current language; empty when it can.
    QString refusal() const;
    // Says the refusal again, in the language now chosen.
    void retranslate() { updateRefusal(); }

    const SettingRule& rule() const { return m_rule; }
    double singleStep() const { return m_singleStep; }
    // The width at which the largest value the field can hold shows whole.
    int widthForLargestValue() const;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

  signals:
    void valueChanged(double value);
    // After each change of refusal(), with its new text.
    void refusalChanged(const QString& reason);

  protected:
    StepEnabled stepEnabled() const override;

  private:
    void showValue();
    void updateRefusal();

    SettingRule m_rule;
    double m_singleStep;
    double m_value = 0;
    bool m_zeroRefused = false;
    // The typed value lies outside the range and is shown as typed.
    bool m_outOfRange = false;
    QString m_shownRefusal;
};

// The text of a typed number with the decimal comma read as the point.
QString withDecimalPoint(QString text);

} // namespace ostrelo
