// SPDX-License-Identifier: Apache-2.0
// The conversion settings' value rules.
#include "basics/ConversionSettings.h"

#include "basics/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ostrelo {

std::optional<double> applySettingRule(const SettingRule& rule, double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    if (rule.hasRange)
        value = std::clamp(value, rule.minimum, rule.maximum);
    if (rule.decimals == 0) {
        // nearbyint rounds in the default mode: to nearest, halves to the even neighbour.
        double whole = std::nearbyint(value);
        return whole == 0.0 ? 0.0 : whole;
    }
    // The shown text decides the value: to_chars rounds the exact binary value correctly.
    std::optional<double> shown = parseDecimalNumber(formatSettingValue(rule, value));
    if (shown && *shown == 0.0)
        return 0.0; // never a negative zero
    return shown;
}

std::string formatSettingValue(const SettingRule& rule, double value) {
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, rule.decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::optional<double> parseDecimalNumber(std::string_view text) {
    double value = 0;
    if (!parseCoordinate(text, value))
        return std::nullopt;
    return value;
}

void ConversionSettings::set(double& field, const SettingRule& rule, double value) {
    if (std::optional<double> shown = applySettingRule(rule, value))
        field = *shown;
}

std::string
ConversionSettings::toleranceProblem(const SettingRule& rule, double value, std::string_view typed) {
    const std::optional<double> shown = applySettingRule(rule, value);
    if (!shown || *shown != 0 || !(value > 0))
        return {};
    return "the tolerance " + std::string(typed) + " becomes 0 at the " + std::to_string(rule.decimals) +
           " decimals it is kept to, and nothing can be converted at 0";
}

int ConversionSettings::limitDecimals() const {
    double whole = std::trunc(LimitDecimalEd);
    // Far beyond any useful number of decimals; the bounds only keep the conversion defined.
    whole = std::clamp(whole, -1000000.0, 1000000.0);
    return static_cast<int>(whole);
}

} // namespace ostrelo
