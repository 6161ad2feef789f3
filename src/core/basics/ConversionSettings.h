// SPDX-License-Identifier: Apache-2.0
// The six conversion settings, their ranges, shown precision and the rules every value goes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrelo {

// How a numeric field holds its value: its range (if any) and its shown decimals (0: whole numbers).
struct SettingRule {
    bool hasRange;
    double minimum;
    double maximum;
    int decimals;
};

namespace settingrules {
inline constexpr SettingRule AbweichEd{true, 0.0, 1000000.0, 5};
inline constexpr SettingRule TestEd{true, 1.0, 1000.0, 0};
inline constexpr SettingRule Test2Ed{true, 1.0, 1000.0, 0};
inline constexpr SettingRule AbweichLinEd{true, 0.0, 1000000.0, 7};
inline constexpr SettingRule LimitDecimalEd{false, 0.0, 0.0, 0};
} // namespace settingrules

// A value as the field shows it: held to the range, then rounded to the shown decimals
// (whole numbers: halves to the even neighbour). Non-finite input keeps nothing: it gives std::nullopt.
std::optional<double> applySettingRule(const SettingRule& rule, double value);

// The value text of a field, with the point as decimal separator and exactly the shown decimals.
std::string formatSettingValue(const SettingRule& rule, double value);

// Reads a number with the point as decimal separator, whatever the locale: optional blanks, sign,
// digits with an optional point and fraction, optional exponent, optional blanks, nothing else.
std::optional<double> parseDecimalNumber(std::string_view text);

// How the arc conversion writes a polyline it changed: with bulges (one vertex per arc), or as LINE and
// ARC entities, one per segment, for readers that ignore bulges.
enum class ArcOutput { Bulge, Entities };

struct ConversionSettings {
    double AbweichEd = 0.1;     // arc tolerance T, drawing units
    double TestEd = 100;        // parts of the arc
    double Test2Ed = 100;       // parts of each segment
    double AbweichLinEd = 0.01; // end-point tolerance for chaining and joining
    bool LimitDecimalCheck = false;
    double LimitDecimalEd = 4; // decimals kept when the limit is on
    bool exactArcs = false; // arcs by the exact two-sided test instead of sampling (TestEd, Test2Ed unused)
    int jobs = 0;           // threads that convert stretches of the drawing; 0: one per core
    ArcOutput arcsAs = ArcOutput::Bulge;
    bool circles = false;    // a closed polyline within AbweichEd of one circle, both ways, becomes a CIRCLE
    bool curves = false;     // SPLINE and ELLIPSE entities become polylines of arcs and lines
    bool smoothArcs = false; // consecutive arcs meet with one tangent where the input is smooth
    double cornerDegrees = 10; // with smoothArcs: a turn above this is a corner the path keeps
    // The steps of the outline preparation, each of which can be switched off.
    bool removeDuplicates = true;
    bool closeOutlines = true;
    bool fitArcs = true;

    // Sets a field through its rules; a value that is not finite leaves the field as it was.
    static void set(double& field, const SettingRule& rule, double value);
    // Why a typed tolerance cannot be taken: a value above 0 that the rule's decimals turn into 0
    // (0.000004 at 5 decimals), at which nothing would be converted. Empty when it can be taken.
    static std::string toleranceProblem(const SettingRule& rule, double value, std::string_view typed);

    // The whole parts that the conversions use.
    int arcDivisions() const { return static_cast<int>(TestEd); }
    int segmentDivisions() const { return static_cast<int>(Test2Ed); }
    int limitDecimals() const;
};

} // namespace ostrelo
