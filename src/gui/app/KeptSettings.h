// SPDX-License-Identifier: Apache-2.0
// KeptSettings: the window's conversion settings, kept across starts in settings.ini.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QSettings;
class QWidget;

namespace ostrelo {

// Each kept control is named once, by the key it has in the file: `kept.add(AbweichEd, "AbweichEd")`.
// The value it holds when it is added is its default, which "reset to defaults" brings back. Check boxes,
// radio buttons, SettingSpinBox fields and combo boxes (by their item's index) can be kept.
class KeptSettings {
  public:
    void add(QWidget* control, const QString& key);

    // Takes the stored values; a key that is missing or does not read as a value keeps the control as it is.
    void load(const QSettings& file) const;
    void save(QSettings& file) const;
    void resetToDefaults() const;

  private:
    struct Kept {
        QWidget* control;
        QString key;
        QVariant initial;
    };
    static QVariant valueOf(const QWidget* control);
    static void show(QWidget* control, const QVariant& value);

    QList<Kept> m_kept;
};

} // namespace ostrelo
