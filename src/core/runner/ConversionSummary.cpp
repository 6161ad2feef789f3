// SPDX-License-Identifier: Apache-2.0
// The summary line: the figures of a run put into the catalogue's sentences and the language's numbers.
#include "ConversionSummary.h"

#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ostrelo {

namespace {

struct NumberSeparators {
    std::u16string thousands;
    std::u16string decimal;
};

// Read from the translation of "1.234,5": what stands between "1" and "234", and between "234" and
// "5". A translation of another shape keeps the German separators.
NumberSeparators numberSeparators() {
    std::u16string sample;
    Msg(message::NumberFormat, sample);
    const std::size_t one = sample.find(u'1');
    const std::size_t thousands = sample.find(u"234");
    const std::size_t five = sample.rfind(u'5');
    if (one == std::u16string::npos || thousands == std::u16string::npos || five == std::u16string::npos ||
        !(one < thousands && thousands + 3 <= five))
        return {u".", u","};
    return {sample.substr(one + 1, thousands - one - 1), sample.substr(thousands + 3, five - thousands - 3)};
}

std::u16string ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// Digits in groups of three from the right, joined by the thousands separator.
std::u16string grouped(std::string_view digits, const std::u16string& separator) {
    std::u16string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += static_cast<char16_t>(digits[i]);
    }
    return text;
}

std::u16string catalogueText(int number) {
    std::u16string text;
    Msg(number, text);
    return text;
}

} // namespace

std::u16string formatCount(std::int64_t count) {
    const NumberSeparators separators = numberSeparators();
    const std::string digits = std::to_string(count < 0 ? -static_cast<std::uint64_t>(count) : count);
    return (count < 0 ? u"-" : u"") + grouped(digits, separators.thousands);
}

std::u16string formatDecimal(double value, int decimals, bool dropZeros) {
    if (!std::isfinite(value))
        return u"?";
    const NumberSeparators separators = numberSeparators();
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, decimals);
    if (error != std::errc())
        return u"?";
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string_view whole = text.substr(0, text.find('.'));
    std::string_view fraction =
        text.size() > whole.size() ? text.substr(whole.size() + 1) : std::string_view{};
    while (dropZeros && !fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    const bool negative = std::signbit(value) && (whole != "0" || !fraction.empty());
    std::u16string result = (negative ? u"-" : u"") + grouped(whole, separators.thousands);
    if (!fraction.empty())
        result += separators.decimal + ascii(fraction);
    return result;
}

std::u16string unitName(int insunits) {
    // The units the format defines by number; the names that differ between languages are in the
    // catalogue, the metric and astronomical symbols are the same everywhere.
    switch (insunits) {
    case 1:
        return catalogueText(message::UnitInches);
    case 2:
        return catalogueText(message::UnitFeet);
    case 3:
        return catalogueText(message::UnitMiles);
    case 4:
        return u"mm";
    case 5:
        return u"cm";
    case 6:
        return u"m";
    case 7:
        return u"km";
    case 8:
        return catalogueText(message::UnitMicroinches);
    case 9:
        return catalogueText(message::UnitMils);
    case 10:
        return catalogueText(message::UnitYards);
    case 11:
        return u"\u00C5";
    case 12:
        return u"nm";
    case 13:
        return u"\u00B5m";
    case 14:
        return u"dm";
    case 15:
        return u"dam";
    case 16:
        return u"hm";
    case 17:
        return u"Gm";
    case 18:
        return catalogueText(message::UnitAstronomicalUnits);
    case 19:
        return catalogueText(message::UnitLightYears);
    case 20:
        return u"pc";
    case 21:
        return catalogueText(message::UnitUsSurveyFeet);
    case 22:
        return catalogueText(message::UnitUsSurveyInches);
    case 23:
        return catalogueText(message::UnitUsSurveyYards);
    case 24:
        return catalogueText(message::UnitUsSurveyMiles);
    default:
        return {};
    }
}

std::u16string openEndText(double x, double y) {
    return fillPlaceholders(catalogueText(message::OpenEndAt),
                            {formatDecimal(x, 6, true), formatDecimal(y, 6, true)});
}

namespace {
// What tangent continuity costs: the segments written for polylines and curves against those the default
// conversion writes for the same ones.
std::u16string smoothCost(const ConversionFigures& figures) {
    return fillPlaceholders(
        catalogueText(message::SummarySmoothCost),
        {formatCount(figures.smoothSegments + figures.curveArcs + figures.curveLines),
         formatCount(figures.segmentsWithoutSmooth + figures.curveSegmentsWithoutSmooth)});
}
} // namespace

std::u16string
conversionSummary(ConversionKind kind, const ConversionFigures& figures, const ConversionSettings& settings) {
    const std::u16string seconds = formatDecimal(figures.seconds, 1, false);
    std::u16string summary;
    double tolerance = settings.AbweichLinEd;
    int toleranceDecimals = settingrules::AbweichLinEd.decimals;
    switch (kind) {
    case ConversionKind::Arcs: {
        // What is left of the vertices, in whole percent; a drawing without any keeps all of them.
        const long long left = figures.verticesBefore > 0
                                   ? std::llround(100.0 * static_cast<double>(figures.verticesAfter) /
                                                  static_cast<double>(figures.verticesBefore))
                                   : 100;
        // The exact test replaces straight runs as often as arcs, and says so; the sampling test's rare
        // flat runs are told only where there are some.
        if (settings.exactArcs || figures.straightRuns > 0)
            summary = fillPlaceholders(catalogueText(message::SummaryArcsAndStraightRuns),
                                       {formatCount(figures.polylines),
                                        formatCount(figures.arcRuns),
                                        formatCount(figures.straightRuns),
                                        formatCount(figures.verticesBefore),
                                        formatCount(figures.verticesAfter),
                                        formatCount(left),
                                        seconds});
        else
            summary = fillPlaceholders(catalogueText(message::SummaryArcs),
                                       {formatCount(figures.polylines),
                                        formatCount(figures.arcRuns),
                                        formatCount(figures.verticesBefore),
                                        formatCount(figures.verticesAfter),
                                        formatCount(left),
                                        seconds});
        tolerance = settings.AbweichEd;
        toleranceDecimals = settingrules::AbweichEd.decimals;
        if (settings.curves) {
            summary += u", " + fillPlaceholders(catalogueText(message::SummaryCurvesReplaced),
                                                {formatCount(figures.curvesReplaced),
                                                 formatCount(figures.curveArcs),
                                                 formatCount(figures.curveLines)});
            if (settings.smoothArcs)
                summary += u", " + smoothCost(figures);
            const std::int64_t left =
                figures.curvesOutOfPlane + figures.curvesInvalid + figures.curvesUnprovable;
            if (left > 0)
                summary += u", " + fillPlaceholders(catalogueText(message::SummaryCurvesLeft),
                                                    {formatCount(left),
                                                     formatCount(figures.curvesOutOfPlane),
                                                     formatCount(figures.curvesInvalid),
                                                     formatCount(figures.curvesUnprovable)});
        } else if (settings.smoothArcs) {
            summary += u", " + smoothCost(figures);
        }
        break;
    }
    case ConversionKind::Lines:
        summary = fillPlaceholders(
            catalogueText(message::SummaryLines),
            {formatCount(figures.linesChained), formatCount(figures.polylinesMade), seconds});
        break;
    case ConversionKind::Polylines:
        // Polylines of fewer than two vertices draw nothing and are left out; the summary says how many.
        if (figures.polylinesLeftOut > 0)
            summary = fillPlaceholders(catalogueText(message::SummaryPolylinesLeftOut),
                                       {formatCount(figures.polylines),
                                        formatCount(figures.polylinesJoined),
                                        formatCount(figures.polylinesLeftOut),
                                        seconds});
        else
            summary = fillPlaceholders(
                catalogueText(message::SummaryPolylines),
                {formatCount(figures.polylines), formatCount(figures.polylinesJoined), seconds});
        break;
    case ConversionKind::Outlines:
        summary = fillPlaceholders(catalogueText(message::SummaryOutlines),
                                   {formatCount(figures.piecesIn),
                                    formatCount(figures.outlinesOut),
                                    formatCount(figures.outlinesClosed),
                                    formatCount(figures.duplicatesRemoved),
                                    formatCount(figures.junctions),
                                    formatCount(static_cast<std::int64_t>(figures.openEnds.size())),
                                    seconds});
        break;
    }
    if (figures.insunits) {
        const std::u16string unit = unitName(*figures.insunits);
        if (!unit.empty())
            summary += u", " + fillPlaceholders(catalogueText(message::SummaryTolerance),
                                                {formatDecimal(tolerance, toleranceDecimals), unit});
    }
    return summary;
}

} // namespace ostrelo
