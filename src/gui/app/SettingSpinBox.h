// SPDX-License-Identifier: Apache-2.0
// SettingSpinBox: the numeric field of a conversion setting, held to the setting's rules.
#pragma once

#include "basics/ConversionSettings.h"

#include <QAbstractSpinBox>

namespace ostrelo {

// Holds the value as the text it shows. Every value, typed, stepped or set from code, goes through the
// setting's rule (range, then rounding to the shown decimals), and the point is the decimal separator
// whatever the locale. Qt's own spin boxes get several of these wrong: QDoubleSpinBox drops the sixth
// typed decimal instead of rounding, QSpinBox refuses the fourth digit of 5000 in 1..1000, and a comma
// is read as a group separator.
class SettingSpinBox : public QAbstractSpinBox {
    Q_OBJECT

  public:
    SettingSpinBox(const SettingRule& rule, double singleStep, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Puts the value through the rule and shows it; a value that is not finite changes nothing.
    void setValue(double value);
    // Takes over what the user typed: a number goes through the rule, anything else brings back the
    // value shown before. Runs on Enter, when the field loses focus, and before anyone reads the field.
    void commitText();

    const SettingRule& rule() const { return m_rule; }
    double singleStep() const { return m_singleStep; }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

  signals:
    void valueChanged(double value);

  protected:
    StepEnabled stepEnabled() const override;

  private:
    void showValue();

    SettingRule m_rule;
    double m_singleStep;
    double m_value = 0;
};

} // namespace ostrelo
