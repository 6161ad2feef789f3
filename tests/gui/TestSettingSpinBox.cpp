// SPDX-License-Identifier: Apache-2.0
// SettingSpinBox: typed, stepped and set values follow the setting's rules, with the point as decimal
// separator whatever the locale.
#include "gui/app/SettingSpinBox.h"

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using ostrelo::SettingRule;
using ostrelo::SettingSpinBox;
namespace rules = ostrelo::settingrules;

// Q_DECLARE_METATYPE has to stand outside any namespace and before addColumn and QFETCH first use
// the type: the test tables carry the rules as QVariants.
Q_DECLARE_METATYPE(SettingRule)

namespace {

// Replaces the field's text by typing, as a user does, and presses Enter.
void type(SettingSpinBox& box, const QString& text) {
    // With the whole text selected, one Backspace empties the field. Without that, the keys would
    // go into the text already shown, such as "0.10000".
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Backspace);
    // Each character arrives as a key event of its own, so the box can turn single characters
    // down. Setting the text in one go would not exercise that.
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
}

} // namespace

class TestSettingSpinBox : public QObject {
    Q_OBJECT

  private slots:
    void typedValueFollowsTheRules_data();
    void typedValueFollowsTheRules();
    void setValueFollowsTheRules_data();
    void setValueFollowsTheRules();
    void readsThePointWhateverTheLocale();
    void notFiniteValueChangesNothing();
    void steppingStopsAtTheBounds();
    void readingTakesOverPendingText();
    void valueOutsideTheRangeSaysTheRange();
    void zeroToleranceIsRefusedWithItsReason_data();
    void zeroToleranceIsRefusedWithItsReason();
};

void TestSettingSpinBox::typedValueFollowsTheRules_data() {
    QTest::addColumn<SettingRule>("rule");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("refused");
    // A value outside the range stays as typed and is refused; the field keeps the value it had.
    // clang-format off
    QTest::newRow("sixth decimal rounds")     << rules::AbweichEd      << 0.1  << "0.123456"    << "0.12346"       << 0.12346   << false;
    QTest::newRow("below half a unit is 0")   << rules::AbweichEd      << 0.1  << "0.000001"    << "0.00000"       << 0.0       << false;
    QTest::newRow("maximum itself")           << rules::AbweichEd      << 0.1  << "1000000"     << "1000000.00000" << 1000000.0 << false;
    QTest::newRow("above maximum")            << rules::AbweichEd      << 0.1  << "2000000"     << "2000000"       << 0.1       << true;
    QTest::newRow("exponent")                 << rules::AbweichEd      << 0.1  << "1e2"         << "100.00000"     << 100.0     << false;
    QTest::newRow("seven decimals")           << rules::AbweichLinEd   << 0.01 << "0.123456789" << "0.1234568"     << 0.1234568 << false;
    QTest::newRow("below minimum")            << rules::AbweichLinEd   << 0.01 << "-1"          << "-1"            << 0.01      << true;
    QTest::newRow("comma is the point")       << rules::AbweichLinEd   << 0.01 << "0,5"         << "0.5000000"     << 0.5       << false;
    QTest::newRow("comma and exponent")       << rules::AbweichEd      << 0.1  << "1,5e1"       << "15.00000"      << 15.0      << false;
    QTest::newRow("second point refused")     << rules::AbweichEd      << 0.1  << "1.2.3"       << "1.23000"       << 1.23      << false;
    QTest::newRow("point after comma refused")<< rules::AbweichEd      << 0.1  << "0,2.5"       << "0.25000"       << 0.25      << false;
    QTest::newRow("letters are refused")      << rules::AbweichLinEd   << 0.01 << "abc"         << "0.0100000"     << 0.01      << false;
    QTest::newRow("letter inside refused")    << rules::TestEd         << 100. << "2x5"         << "25"            << 25.0      << false;
    QTest::newRow("5000 above 1000")          << rules::TestEd         << 100. << "5000"        << "5000"          << 100.0     << true;
    QTest::newRow("0 below 1")                << rules::TestEd         << 100. << "0"           << "0"             << 100.0     << true;
    QTest::newRow("2.5 to even 2")            << rules::TestEd         << 100. << "2.5"         << "2"             << 2.0       << false;
    QTest::newRow("3.5 to even 4")            << rules::TestEd         << 100. << "3,5"         << "4"             << 4.0       << false;
    QTest::newRow("no range: negative")       << rules::LimitDecimalEd << 4.   << "-2"          << "-2"            << -2.0      << false;
    QTest::newRow("no range: large")          << rules::LimitDecimalEd << 4.   << "5000"        << "5000"          << 5000.0    << false;
    // clang-format on
}

void TestSettingSpinBox::typedValueFollowsTheRules() {
    QFETCH(SettingRule, rule);
    QFETCH(double, start);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, value);
    QFETCH(bool, refused);
    SettingSpinBox box(rule, 1);
    box.setValue(start);
    box.show();
    type(box, typed);
    QCOMPARE(box.text(), shown);
    QCOMPARE(box.value(), value);
    QCOMPARE(!box.refusal().isEmpty(), refused);
    // Leaving the field keeps what it shows.
    box.clearFocus();
    QCOMPARE(box.text(), shown);
}

void TestSettingSpinBox::setValueFollowsTheRules_data() {
    QTest::addColumn<SettingRule>("rule");
    QTest::addColumn<double>("set");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    // clang-format off
    QTest::newRow("TestEd 5000")          << rules::TestEd         << 5000.0   << "1000"      << 1000.0;
    QTest::newRow("TestEd 0")             << rules::TestEd         << 0.0      << "1"         << 1.0;
    QTest::newRow("TestEd 2.5")           << rules::TestEd         << 2.5      << "2"         << 2.0;
    QTest::newRow("TestEd 3.5")           << rules::TestEd         << 3.5      << "4"         << 4.0;
    QTest::newRow("AbweichEd 0.123456")   << rules::AbweichEd      << 0.123456 << "0.12346"   << 0.12346;
    QTest::newRow("AbweichEd 0.000001")   << rules::AbweichEd      << 0.000001 << "0.00000"   << 0.0;
    QTest::newRow("AbweichLinEd -1")      << rules::AbweichLinEd   << -1.0     << "0.0000000" << 0.0;
    QTest::newRow("LimitDecimalEd -2")    << rules::LimitDecimalEd << -2.0     << "-2"        << -2.0;
    // Having no range does not mean having decimals: 2.5 still goes to the even whole number 2.
    QTest::newRow("LimitDecimalEd 2.5")   << rules::LimitDecimalEd << 2.5      << "2"         << 2.0;
    // clang-format on
}

void TestSettingSpinBox::setValueFollowsTheRules() {
    QFETCH(SettingRule, rule);
    QFETCH(double, set);
    QFETCH(QString, shown);
    QFETCH(double, value);
    SettingSpinBox box(rule, 1);
    // No key is pressed and the box is not shown, so setValue alone has to round and limit.
    box.setValue(set);
    QCOMPARE(box.text(), shown);
    QCOMPARE(box.value(), value);
}

void TestSettingSpinBox::readsThePointWhateverTheLocale() {
    // A default-constructed QLocale is the current default, kept here to be put back below.
    const QLocale before;
    // Set before the box is built, so that the box starts out under a locale whose decimal
    // separator is the comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SettingSpinBox box(rules::AbweichEd, 0.01);
    box.setLocale(QLocale(QLocale::German, QLocale::Germany));
    box.show();
    type(box, QStringLiteral("0.5"));
    // Put back before the comparisons: a failing QCOMPARE leaves the function at once and would
    // hand the German default on to the tests that follow.
    QLocale::setDefault(before);
    QCOMPARE(box.value(), 0.5);
    QCOMPARE(box.text(), QStringLiteral("0.50000"));
}

void TestSettingSpinBox::notFiniteValueChangesNothing() {
    SettingSpinBox box(rules::AbweichEd, 0.01);
    box.setValue(0.25);
    // The spy starts after the 0.25 is set, so that change is not counted.
    QSignalSpy changed(&box, &SettingSpinBox::valueChanged);
    // NaN compares false with both bounds, so a range check alone would not stop it, and infinity
    // would be limited to the maximum. Both are expected to leave value, text and signal count
    // alone.
    box.setValue(std::numeric_limits<double>::quiet_NaN());
    box.setValue(std::numeric_limits<double>::infinity());
    QCOMPARE(box.value(), 0.25);
    QCOMPARE(box.text(), QStringLiteral("0.25000"));
    QCOMPARE(changed.count(), 0);
}

void TestSettingSpinBox::steppingStopsAtTheBounds() {
    SettingSpinBox whole(rules::TestEd, 1);
    whole.setValue(999);
    whole.stepBy(1);
    QCOMPARE(whole.text(), QStringLiteral("1000"));
    whole.stepBy(1);
    QCOMPARE(whole.value(), 1000.0);

    SettingSpinBox decimal(rules::AbweichEd, 0.01);
    decimal.setValue(0.1);
    decimal.stepBy(1);
    QCOMPARE(decimal.text(), QStringLiteral("0.11000"));
    // 0.005 less one step of 0.01 would be -0.005, so the step ends at the minimum 0 instead.
    decimal.setValue(0.005);
    decimal.stepBy(-1);
    QCOMPARE(decimal.value(), 0.0);

    SettingSpinBox unbounded(rules::LimitDecimalEd, 1);
    unbounded.setValue(0);
    unbounded.stepBy(-3);
    QCOMPARE(unbounded.text(), QStringLiteral("-3"));
}

void TestSettingSpinBox::readingTakesOverPendingText() {
    SettingSpinBox box(rules::TestEd, 1);
    box.setValue(100);
    box.findChild<QLineEdit*>()->setText(QStringLiteral("500"));
    QCOMPARE(box.value(), 100.0);
    box.commitText();
    QCOMPARE(box.value(), 500.0);
    QCOMPARE(box.text(), QStringLiteral("500"));
}

// A value outside the range is marked and says the range until a value within it is typed.
void TestSettingSpinBox::valueOutsideTheRangeSaysTheRange() {
    SettingSpinBox box(rules::TestEd, 1);
    box.setValue(100);
    box.show();
    QSignalSpy told(&box, &SettingSpinBox::refusalChanged);
    const QColor normal = box.palette().color(QPalette::Base);
    type(box, QStringLiteral("5000"));
    QVERIFY(box.refusal().contains(QStringLiteral("1 ")));
    QVERIFY(box.refusal().contains(QStringLiteral(" 1000")));
    QCOMPARE(box.toolTip(), box.refusal());
    QVERIFY(box.palette().color(QPalette::Base) != normal);
    QCOMPARE(told.count(), 1);
    type(box, QStringLiteral("999"));
    QVERIFY(box.refusal().isEmpty());
    QCOMPARE(box.value(), 999.0);
    QCOMPARE(box.palette().color(QPalette::Base), normal);
    QCOMPARE(told.count(), 2);
    // A step from a refused text starts at the value the field holds.
    type(box, QStringLiteral("5000"));
    box.stepBy(-1);
    QCOMPARE(box.value(), 998.0);
    QVERIFY(box.refusal().isEmpty());
}

// Nothing can be converted at a tolerance of 0: the field says so, also for a value that rounds to 0.
void TestSettingSpinBox::zeroToleranceIsRefusedWithItsReason_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    // clang-format off
    QTest::newRow("0")                 << "0"        << true;
    QTest::newRow("rounds to 0")       << "0,000004" << true;
    QTest::newRow("smallest shown")    << "0.00001"  << false;
    // clang-format on
}

void TestSettingSpinBox::zeroToleranceIsRefusedWithItsReason() {
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    SettingSpinBox box(rules::AbweichEd, 0.01);
    box.setZeroRefused(true);
    box.setValue(0.1);
    box.show();
    QVERIFY(box.refusal().isEmpty());
    type(box, typed);
    QCOMPARE(!box.refusal().isEmpty(), refused);
    if (refused)
        QVERIFY(box.refusal().contains(u'0'));
}

QTEST_MAIN(TestSettingSpinBox)
#include "TestSettingSpinBox.moc"
