// SPDX-License-Identifier: Apache-2.0
// KeptSettings: each kind of control is saved, read back and reset; what does not read as a value in
// settings.ini leaves the control as it is.
#include "gui/app/KeptSettings.h"
#include "gui/app/SettingSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrelo;

class TestKeptSettings : public QObject {
    Q_OBJECT

  private slots:
    void savedValuesComeBackAndResetGoesToTheInitialOnes();
    void valuesThatDoNotReadKeepTheControls_data();
    void valuesThatDoNotReadKeepTheControls();
};

namespace {

struct Controls {
    Controls() {
        field.setValue(0.1);
        choice.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        kept.add(&field, QStringLiteral("field"));
        kept.add(&check, QStringLiteral("check"));
        kept.add(&choice, QStringLiteral("choice"));
    }
    SettingSpinBox field{settingrules::AbweichEd, 0.01};
    QCheckBox check;
    QComboBox choice;
    KeptSettings kept;
};

} // namespace

void TestKeptSettings::savedValuesComeBackAndResetGoesToTheInitialOnes() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.ini"));
    {
        Controls controls;
        controls.field.setValue(0.004);
        controls.check.setChecked(true);
        controls.choice.setCurrentIndex(2);
        QSettings settings(file, QSettings::IniFormat);
        controls.kept.save(settings);
    }
    Controls next;
    next.kept.load(QSettings(file, QSettings::IniFormat));
    QCOMPARE(next.field.value(), 0.004);
    QVERIFY(next.check.isChecked());
    QCOMPARE(next.choice.currentIndex(), 2);
    // The number is kept as the field shows it, with the point.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("field")).toString(),
             QStringLiteral("0.00400"));
    next.kept.resetToDefaults();
    QCOMPARE(next.field.value(), 0.1);
    QVERIFY(!next.check.isChecked());
    QCOMPARE(next.choice.currentIndex(), 0);
}

void TestKeptSettings::valuesThatDoNotReadKeepTheControls_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("field: letters")       << "field"  << "abc";
    QTest::newRow("field: comma")         << "field"  << "0,5";
    QTest::newRow("check: a word")        << "check"  << "maybe";
    QTest::newRow("choice: past the end") << "choice" << "7";
    QTest::newRow("choice: negative")     << "choice" << "-1";
    // clang-format on
}

void TestKeptSettings::valuesThatDoNotReadKeepTheControls() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.ini"));
    QSettings(file, QSettings::IniFormat).setValue(key, stored);
    Controls controls;
    controls.kept.load(QSettings(file, QSettings::IniFormat));
    QCOMPARE(controls.field.value(), 0.1);
    QVERIFY(!controls.check.isChecked());
    QCOMPARE(controls.choice.currentIndex(), 0);
}

QTEST_MAIN(TestKeptSettings)
#include "TestKeptSettings.moc"
