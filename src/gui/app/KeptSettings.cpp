// SPDX-License-Identifier: Apache-2.0
// KeptSettings: what each kind of control keeps, and how it is read back.
#include "KeptSettings.h"

#include "SettingSpinBox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSettings>

namespace ostrelo {

void KeptSettings::add(QWidget* control, const QString& key) {
    Q_ASSERT(qobject_cast<QAbstractButton*>(control) != nullptr ||
             qobject_cast<SettingSpinBox*>(control) != nullptr ||
             qobject_cast<QComboBox*>(control) != nullptr);
    m_kept.append({control, key, valueOf(control)});
}

void KeptSettings::load(const QSettings& file) const {
    for (const Kept& kept : m_kept)
        if (file.contains(kept.key))
            show(kept.control, file.value(kept.key));
}

void KeptSettings::save(QSettings& file) const {
    for (const Kept& kept : m_kept)
        file.setValue(kept.key, valueOf(kept.control));
}

void KeptSettings::resetToDefaults() const {
    for (const Kept& kept : m_kept)
        show(kept.control, kept.initial);
}

QVariant KeptSettings::valueOf(const QWidget* control) {
    if (const auto* field = qobject_cast<const SettingSpinBox*>(control))
        return QString::fromStdString(formatSettingValue(field->rule(), field->value()));
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked();
    if (const auto* choice = qobject_cast<const QComboBox*>(control))
        return choice->currentIndex();
    return {};
}

void KeptSettings::show(QWidget* control, const QVariant& value) {
    if (auto* field = qobject_cast<SettingSpinBox*>(control)) {
        // The file is text: a number is read with the point whatever the locale, and anything else
        // leaves the field as it is.
        if (const std::optional<double> number = parseDecimalNumber(value.toString().toStdString()))
            field->setValue(*number);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        const QString text = value.toString();
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            button->setChecked(text == QLatin1String("true"));
    } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
        bool isNumber = false;
        const int index = value.toInt(&isNumber);
        if (isNumber && index >= 0 && index < choice->count())
            choice->setCurrentIndex(index);
    }
}

} // namespace ostrelo
