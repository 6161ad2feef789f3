// SPDX-License-Identifier: Apache-2.0
// The conversion settings' value rules and the command line's optional numbers.
#include "CommandLineArguments.h"
#include "basics/ConversionSettings.h"

#include <gtest/gtest.h>

using namespace ostrelo;

namespace {

struct RuleCase {
    const char* name;
    SettingRule rule;
    double value;
    double shown;
    const char* text;
};

class SettingRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(SettingRuleTest, holdsTheValueItShows) {
    const RuleCase& c = GetParam();
    std::optional<double> shown = applySettingRule(c.rule, c.value);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, c.shown);
    EXPECT_EQ(formatSettingValue(c.rule, *shown), c.text);
}

// clang-format off
const RuleCase ruleCases[] = {
    {"aboveTheRange",          settingrules::TestEd,         5000,      1000,     "1000"},
    {"belowTheRange",          settingrules::TestEd,         0,         1,        "1"},
    {"halfToEvenDown",         settingrules::TestEd,         2.5,       2,        "2"},
    {"halfToEvenUp",           settingrules::TestEd,         3.5,       4,        "4"},
    {"fiveDecimalsRound",      settingrules::AbweichEd,      0.123456,  0.12346,  "0.12346"},
    {"tooSmallForFiveDecimals",settingrules::AbweichEd,      0.000001,  0,        "0.00000"},
    {"negativeTolerance",      settingrules::AbweichLinEd,   -1,        0,        "0.0000000"},
    {"sevenDecimals",          settingrules::AbweichLinEd,   0.012345678, 0.0123457, "0.0123457"},
    {"toleranceUpperBound",    settingrules::AbweichEd,      2e6,       1000000,  "1000000.00000"},
    {"decimalLimitUnbounded",  settingrules::LimitDecimalEd, -2,        -2,       "-2"},
    {"decimalLimitLarge",      settingrules::LimitDecimalEd, 12345,     12345,    "12345"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, SettingRuleTest, testing::ValuesIn(ruleCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(SettingRule, nonFiniteValuesChangeNothing) {
    ConversionSettings settings;
    ConversionSettings::set(
        settings.AbweichEd, settingrules::AbweichEd, std::numeric_limits<double>::quiet_NaN());
    ConversionSettings::set(settings.TestEd, settingrules::TestEd, std::numeric_limits<double>::infinity());
    EXPECT_EQ(settings.AbweichEd, 0.1);
    EXPECT_EQ(settings.TestEd, 100);
}

TEST(SettingRule, decimalLimitIsTruncatedTowardZero) {
    ConversionSettings settings;
    settings.LimitDecimalEd = -2.7;
    EXPECT_EQ(settings.limitDecimals(), -2);
    settings.LimitDecimalEd = 1e300;
    EXPECT_GT(settings.limitDecimals(), 1000);
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    double abweich;
    double test;
    double test2;
    double abweichLin;
};

class CommandLineTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, setsTheNamedSettings) {
    const CommandCase& c = GetParam();
    ConversionSettings settings;
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings);
    ASSERT_EQ(request.has_value(), c.converts);
    if (!request)
        return;
    EXPECT_EQ(request->inputFile, c.arguments[1]);
    EXPECT_EQ(request->outputFile, c.arguments[2]);
    EXPECT_EQ(settings.AbweichEd, c.abweich);
    EXPECT_EQ(settings.TestEd, c.test);
    EXPECT_EQ(settings.Test2Ed, c.test2);
    EXPECT_EQ(settings.AbweichLinEd, c.abweichLin);
}

// clang-format off
const CommandCase commandCases[] = {
    {"onlyAnInput",         {"convert1", "in.dxf"},                               false, 0, 0, 0, 0},
    {"upperCaseCommand",    {"CONVERT1", "in.dxf", "out.dxf"},                    false, 0, 0, 0, 0},
    {"dashedCommand",       {"-convert1", "in.dxf", "out.dxf"},                   false, 0, 0, 0, 0},
    {"noNumbers",           {"convert1", "in.dxf", "out.dxf"},                    true, 0.1, 100, 100, 0.01},
    {"tolerance",           {"convert1", "in.dxf", "out.dxf", "0.05"},            true, 0.05, 100, 100, 0.01},
    {"textIsIgnored",       {"convert1", "in.dxf", "out.dxf", "abc", "50"},       true, 0.1, 50, 100, 0.01},
    {"clampedCount",        {"convert1", "in.dxf", "out.dxf", "0.05", "5000"},    true, 0.05, 1000, 100, 0.01},
    // Kept to 5 decimals it would be 0, at which nothing converts: refused (the reason is tested with
    // the command line).
    {"tinyTolerance",       {"convert1", "in.dxf", "out.dxf", "0.000001"},        false, 0, 0, 0, 0},
    {"smallTolerance",      {"convert1", "in.dxf", "out.dxf", "0.000006"},        true, 0.00001, 100, 100, 0.01},
    {"allThree",            {"convert1", "in.dxf", "out.dxf", "1", "2.5", "3.5", "9"}, true, 1, 2, 4, 0.01},
    {"commaIsNoNumber",     {"convert2", "in.dxf", "out.dxf", "0,5"},             true, 0.1, 100, 100, 0.01},
    {"joinTolerance",       {"convert3", "in.dxf", "out.dxf", "0.2", "7"},        true, 0.1, 100, 100, 0.2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, testing::ValuesIn(commandCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct ExactCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    bool exact;
    double abweich;
    double test;
};

class ExactOptionTest : public testing::TestWithParam<ExactCase> {};

// --exact before the conversion's name or after the file names; the numbers keep their meaning.
TEST_P(ExactOptionTest, choosesTheExactDetection) {
    const ExactCase& c = GetParam();
    ConversionSettings settings;
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings);
    ASSERT_EQ(request.has_value(), c.converts);
    if (!request)
        return;
    EXPECT_EQ(request->inputFile, "in.dxf");
    EXPECT_EQ(request->outputFile, "out.dxf");
    EXPECT_EQ(settings.exactArcs, c.exact);
    EXPECT_EQ(settings.AbweichEd, c.abweich);
    EXPECT_EQ(settings.TestEd, c.test);
}

// clang-format off
const ExactCase exactCases[] = {
    {"withoutIt",        {"convert1", "in.dxf", "out.dxf", "0.05"},                 true,  false, 0.05, 100},
    {"beforeTheName",    {"--exact", "convert1", "in.dxf", "out.dxf", "0.05"},      true,  true,  0.05, 100},
    {"afterTheFiles",    {"convert1", "in.dxf", "out.dxf", "--exact"},              true,  true,  0.1,  100},
    {"afterTheNumbers",  {"convert1", "in.dxf", "out.dxf", "0.05", "20", "--exact"}, true, true,  0.05, 20},
    {"aloneIsNothing",   {"--exact", "convert1", "in.dxf"},                         false, false, 0,    0},
    // The joinings find no arcs: --exact with them is refused (see SvgOptionTest for the reason given).
    {"onlyForArcs",      {"--exact", "convert3", "in.dxf", "out.dxf"},              false, false, 0,    0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, ExactOptionTest, testing::ValuesIn(exactCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct JobsCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    int jobs;
};

class JobsOptionTest : public testing::TestWithParam<JobsCase> {};

// --jobs=N where --exact may stand: a whole number from 1; without it, 0 (one thread per core).
TEST_P(JobsOptionTest, setsTheThreadsOfTheArcSearch) {
    const JobsCase& c = GetParam();
    ConversionSettings settings;
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings);
    ASSERT_EQ(request.has_value(), c.converts);
    if (!request)
        return;
    EXPECT_EQ(request->inputFile, "in.dxf");
    EXPECT_EQ(request->outputFile, "out.dxf");
    EXPECT_EQ(settings.jobs, c.jobs);
}

// clang-format off
const JobsCase jobsCases[] = {
    {"withoutIt",       {"convert1", "in.dxf", "out.dxf"},                            true,  0},
    {"beforeTheName",   {"--jobs=3", "convert1", "in.dxf", "out.dxf"},                true,  3},
    {"withExact",       {"--jobs=2", "--exact", "convert1", "in.dxf", "out.dxf"},     true,  2},
    {"afterExact",      {"--exact", "--jobs=2", "convert1", "in.dxf", "out.dxf"},     true,  2},
    {"afterTheNumbers", {"convert1", "in.dxf", "out.dxf", "0.05", "--jobs=16"},       true,  16},
    {"zero",            {"--jobs=0", "convert1", "in.dxf", "out.dxf"},                false, 0},
    {"notANumber",      {"convert1", "in.dxf", "out.dxf", "--jobs=many"},             false, 0},
    {"aFraction",       {"convert1", "in.dxf", "out.dxf", "--jobs=1.5"},              false, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, JobsOptionTest, testing::ValuesIn(jobsCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct SvgCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    const char* picture;
    const char* problem; // the start of the reason given; empty: none
};

class SvgOptionTest : public testing::TestWithParam<SvgCase> {};

// --svg FILE or --svg=FILE where --exact may stand, for convert1 only; the numbers keep their meaning.
TEST_P(SvgOptionTest, namesThePictureFile) {
    const SvgCase& c = GetParam();
    ConversionSettings settings;
    std::string problem = "left from before";
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings, &problem);
    ASSERT_EQ(request.has_value(), c.converts);
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem);
    EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
    if (!request)
        return;
    EXPECT_EQ(request->inputFile, "in.dxf");
    EXPECT_EQ(request->outputFile, "out.dxf");
    EXPECT_EQ(request->pictureFile, c.picture);
}

// clang-format off
const SvgCase svgCases[] = {
    {"withoutIt",        {"convert1", "in.dxf", "out.dxf"},                             true,  "",      ""},
    {"beforeTheName",    {"--svg", "p.svg", "convert1", "in.dxf", "out.dxf"},           true,  "p.svg", ""},
    {"joinedBefore",     {"--svg=p.svg", "--exact", "convert1", "in.dxf", "out.dxf"},   true,  "p.svg", ""},
    {"afterTheFiles",    {"convert1", "in.dxf", "out.dxf", "--svg", "p.svg"},           true,  "p.svg", ""},
    {"afterTheNumbers",  {"convert1", "in.dxf", "out.dxf", "0.05", "--svg=-"},          true,  "-",     ""},
    {"nameLikeAnOption", {"convert1", "in.dxf", "out.dxf", "--svg", "--exact"},         true,  "--exact", ""},
    {"withoutAName",     {"convert1", "in.dxf", "out.dxf", "--svg"},                    false, "",      "--svg needs a file name"},
    {"emptyName",        {"--svg=", "convert1", "in.dxf", "out.dxf"},                   false, "",      "--svg needs a file name"},
    {"forLines",         {"--svg", "p.svg", "convert2", "in.dxf", "out.dxf"},           false, "",      "--svg draws the arcs"},
    {"forJoining",       {"convert3", "in.dxf", "out.dxf", "0.1", "--svg=p.svg"},       false, "",      "--svg draws the arcs"},
    {"exactForLines",    {"--exact", "convert2", "in.dxf", "out.dxf"},                  false, "",      "--exact chooses the arc test"},
    {"exactForJoining",  {"convert3", "in.dxf", "out.dxf", "--exact"},                  false, "",      "--exact chooses the arc test"},
    {"noConversion",     {"--svg", "p.svg", "convert1", "in.dxf"},                      false, "",      ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, SvgOptionTest, testing::ValuesIn(svgCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct PlaceCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    const char* input;
    const char* output;
    bool exact;
    const char* picture;
    bool entities; // --arcs-as=entities
    bool circles;
    double abweich;
    const char* problem; // the start of the reason given; empty: none
};

class OptionPlaceTest : public testing::TestWithParam<PlaceCase> {};

// Options anywhere among the arguments, the conversion's name, files and numbers in their order; "--"
// ends the options, so that a file may be named like one.
TEST_P(OptionPlaceTest, takesOptionsAnywhereBeforeTheEndOfOptions) {
    const PlaceCase& c = GetParam();
    ConversionSettings settings;
    std::string problem = "left from before";
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings, &problem);
    ASSERT_EQ(request.has_value(), c.converts) << problem;
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem);
    EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
    if (!request)
        return;
    EXPECT_EQ(request->inputFile, c.input);
    EXPECT_EQ(request->outputFile, c.output);
    EXPECT_EQ(request->pictureFile, c.picture);
    EXPECT_EQ(settings.exactArcs, c.exact);
    EXPECT_EQ(settings.arcsAs == ArcOutput::Entities, c.entities);
    EXPECT_EQ(settings.circles, c.circles);
    EXPECT_EQ(settings.AbweichEd, c.abweich);
}

// clang-format off
const PlaceCase placeCases[] = {
    {"exactBeforeTheName",      {"--exact", "convert1", "in.dxf", "out.dxf"},                 true,  "in.dxf", "out.dxf", true,  "",      false, false, 0.1,  ""},
    {"exactAfterTheName",       {"convert1", "--exact", "in.dxf", "out.dxf"},                 true,  "in.dxf", "out.dxf", true,  "",      false, false, 0.1,  ""},
    {"exactBetweenTheFiles",    {"convert1", "in.dxf", "--exact", "out.dxf"},                 true,  "in.dxf", "out.dxf", true,  "",      false, false, 0.1,  ""},
    {"exactAmongTheNumbers",    {"convert1", "in.dxf", "out.dxf", "0.05", "--exact", "20"},   true,  "in.dxf", "out.dxf", true,  "",      false, false, 0.05, ""},
    {"svgBetweenTheFiles",      {"convert1", "in.dxf", "--svg", "p.svg", "out.dxf"},          true,  "in.dxf", "out.dxf", false, "p.svg", false, false, 0.1,  ""},
    {"jobsAfterTheName",        {"convert1", "--jobs=2", "in.dxf", "out.dxf", "0.2"},         true,  "in.dxf", "out.dxf", false, "",      false, false, 0.2,  ""},
    {"quietBetweenTheFiles",    {"convert1", "in.dxf", "-q", "out.dxf"},                      true,  "in.dxf", "out.dxf", false, "",      false, false, 0.1,  ""},
    {"entitiesBetweenTheFiles", {"convert1", "in.dxf", "--arcs-as=entities", "out.dxf"},      true,  "in.dxf", "out.dxf", false, "",      true,  false, 0.1,  ""},
    {"entitiesAsTwoArguments",  {"--arcs-as", "entities", "convert1", "in.dxf", "out.dxf"},   true,  "in.dxf", "out.dxf", false, "",      true,  false, 0.1,  ""},
    {"bulgeAsBefore",           {"convert1", "in.dxf", "out.dxf", "--arcs-as=bulge"},         true,  "in.dxf", "out.dxf", false, "",      false, false, 0.1,  ""},
    {"circlesLast",             {"convert1", "in.dxf", "out.dxf", "0.3", "--circles"},        true,  "in.dxf", "out.dxf", false, "",      false, true,  0.3,  ""},
    {"allOfThemBetween",        {"convert1", "--circles", "in.dxf", "--exact", "out.dxf", "--arcs-as=entities", "0.01"},
                                                                                              true,  "in.dxf", "out.dxf", true,  "",      true,  true,  0.01, ""},
    // prepare writes its outlines in the same forms; its arc test is the exact one unless --sampling.
    {"prepareEntitiesBetween",  {"prepare", "in.dxf", "--arcs-as=entities", "out.dxf"},       true,  "in.dxf", "out.dxf", true,  "",      true,  false, 0.1,  ""},
    {"prepareCirclesFirst",     {"--circles", "prepare", "in.dxf", "out.dxf", "0.05"},        true,  "in.dxf", "out.dxf", true,  "",      false, true,  0.05, ""},
    {"prepareBothAmongNumbers", {"prepare", "in.dxf", "out.dxf", "0.2", "--arcs-as", "entities", "0.02", "--circles", "--sampling"},
                                                                                              true,  "in.dxf", "out.dxf", false, "",      true,  true,  0.2,  ""},
    {"prepareBulgeAsBefore",    {"prepare", "--arcs-as=bulge", "in.dxf", "out.dxf"},          true,  "in.dxf", "out.dxf", true,  "",      false, false, 0.1,  ""},
    {"prepareArcsAsWithoutForm",{"prepare", "in.dxf", "out.dxf", "--arcs-as=arcs"},           false, "",       "",        false, "",      false, false, 0,    "--arcs-as takes bulge or entities"},
    // After "--" every argument is a name or a number, whatever it reads.
    {"inputNamedLikeAnOption",  {"convert1", "--", "--exact", "out.dxf"},                     true,  "--exact", "out.dxf", false, "",     false, false, 0.1,  ""},
    {"optionsBeforeTheEnd",     {"--exact", "convert1", "in.dxf", "--", "--svg"},             true,  "in.dxf", "--svg",   true,  "",      false, false, 0.1,  ""},
    {"endBeforeTheName",        {"--circles", "--", "convert1", "-q", "--circles"},           true,  "-q",     "--circles", false, "",    false, true,  0.1,  ""},
    {"numberAfterTheEnd",       {"convert1", "in.dxf", "out.dxf", "--", "0.05"},              true,  "in.dxf", "out.dxf", false, "",      false, false, 0.05, ""},
    {"secondEndIsAName",        {"convert1", "--", "in.dxf", "--", "0.05"},                   true,  "in.dxf", "--",      false, "",      false, false, 0.05, ""},
    // "-" is standard input or output and "-1" a number (held to the range), not options.
    {"dashIsStandardInput",     {"convert1", "-", "--exact", "-"},                            true,  "-",      "-",       true,  "",      false, false, 0.1,  ""},
    {"negativeNumber",          {"convert1", "in.dxf", "out.dxf", "-1"},                      true,  "in.dxf", "out.dxf", false, "",      false, false, 0,    ""},
    // An option that does not read is refused once a conversion is named; without one the window opens.
    {"unknownOption",           {"convert1", "in.dxf", "out.dxf", "--exakt"},                 false, "",       "",        false, "",      false, false, 0,    "unknown option --exakt"},
    {"unknownWithoutConversion",{"--exakt", "in.dxf", "out.dxf"},                             false, "",       "",        false, "",      false, false, 0,    ""},
    {"arcsAsWithoutAForm",      {"convert1", "in.dxf", "out.dxf", "--arcs-as=lines"},         false, "",       "",        false, "",      false, false, 0,    "--arcs-as takes bulge or entities"},
    {"arcsAsAtTheEnd",          {"convert1", "in.dxf", "out.dxf", "--arcs-as"},               false, "",       "",        false, "",      false, false, 0,    "--arcs-as takes bulge or entities"},
    {"arcsAsForLines",          {"convert2", "in.dxf", "out.dxf", "--arcs-as=bulge"},         false, "",       "",        false, "",      false, false, 0,    "--arcs-as says how convert1"},
    {"circlesForJoining",       {"--circles", "convert3", "in.dxf", "out.dxf"},               false, "",       "",        false, "",      false, false, 0,    "--circles writes the circles"},
    {"jobsWithoutANumber",      {"convert1", "in.dxf", "--jobs=x", "out.dxf"},                false, "",       "",        false, "",      false, false, 0,    "--jobs needs a whole number"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, OptionPlaceTest, testing::ValuesIn(placeCases), [](const auto& info) {
    return std::string(info.param.name);
});

} // namespace

namespace {

struct CurvesCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    bool curves, smooth;
    double corner;
    const char* problem; // the start of the reason given; empty: none
};

class CurvesOptionTest : public testing::TestWithParam<CurvesCase> {};

// --curves, --smooth and --corner=DEG where --exact may stand, for convert1 only; smooth arcs with or
// without curves, but written as polylines: with --circles or --arcs-as=entities only the curves'.
TEST_P(CurvesOptionTest, setsTheCurveSettings) {
    const CurvesCase& c = GetParam();
    ConversionSettings settings;
    std::string problem;
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings, &problem);
    ASSERT_EQ(request.has_value(), c.converts) << problem;
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem);
    if (!request)
        return;
    EXPECT_EQ(settings.curves, c.curves);
    EXPECT_EQ(settings.smoothArcs, c.smooth);
    EXPECT_EQ(settings.cornerDegrees, c.corner);
    EXPECT_EQ(settings.AbweichEd, 0.05);
}

// clang-format off
const CurvesCase curvesCases[] = {
    {"withoutThem",     {"convert1", "in.dxf", "out.dxf", "0.05"},                                true,  false, false, 10, ""},
    {"curvesBefore",    {"--curves", "convert1", "in.dxf", "out.dxf", "0.05"},                    true,  true,  false, 10, ""},
    {"smoothAfter",     {"convert1", "in.dxf", "out.dxf", "0.05", "--curves", "--smooth"},        true,  true,  true,  10, ""},
    {"corner",          {"convert1", "in.dxf", "out.dxf", "0.05", "--curves", "--smooth", "--corner=25"}, true, true, true, 25, ""},
    {"cornerTooLarge",  {"convert1", "in.dxf", "out.dxf", "--curves", "--corner=181"},            false, false, false, 10, "--corner=DEG needs"},
    {"smoothAlone",     {"convert1", "in.dxf", "out.dxf", "0.05", "--smooth", "--corner=5"},      true,  false, true,  5,  ""},
    {"smoothCircles",   {"convert1", "in.dxf", "out.dxf", "--smooth", "--circles"},               false, false, false, 10, "--smooth writes polylines"},
    {"smoothEntities",  {"convert1", "in.dxf", "out.dxf", "--arcs-as=entities", "--smooth"},      false, false, false, 10, "--smooth writes polylines"},
    {"smoothCurvesEntities", {"convert1", "in.dxf", "out.dxf", "0.05", "--curves", "--smooth", "--arcs-as=entities"}, true, true, true, 10, ""},
    {"smoothCurvesCircles", {"convert1", "in.dxf", "out.dxf", "0.05", "--circles", "--smooth", "--curves"}, true, true, true, 10, ""},
    {"curvesForLines",  {"--curves", "convert2", "in.dxf", "out.dxf"},                            false, false, false, 10, "--curves, --smooth and --corner"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, CurvesOptionTest, testing::ValuesIn(curvesCases), [](const auto& info) {
    return std::string(info.param.name);
});

} // namespace

struct PrepareCase {
    const char* name;
    std::vector<std::string> arguments;
    bool converts;
    bool exact, dedupe, close, fit, verbose;
    double abweich, abweichLin;
};

class PrepareOptionTest : public testing::TestWithParam<PrepareCase> {};

// prepare takes AbweichEd and AbweichLinEd, fits by the exact test unless --sampling is given, and has
// its steps switched off where --exact may stand; its options with another conversion are refused.
TEST_P(PrepareOptionTest, setsTheStepsAndNumbers) {
    const PrepareCase& c = GetParam();
    ConversionSettings settings;
    std::string problem;
    std::optional<ConversionRequest> request = parseConversionCommand(c.arguments, settings, &problem);
    ASSERT_EQ(request.has_value(), c.converts) << problem;
    if (!request) {
        EXPECT_FALSE(problem.empty());
        return;
    }
    EXPECT_EQ(request->kind, ConversionKind::Outlines);
    EXPECT_EQ(request->inputFile, "in.dxf");
    EXPECT_EQ(request->outputFile, "out.dxf");
    EXPECT_EQ(settings.exactArcs, c.exact);
    EXPECT_EQ(settings.removeDuplicates, c.dedupe);
    EXPECT_EQ(settings.closeOutlines, c.close);
    EXPECT_EQ(settings.fitArcs, c.fit);
    EXPECT_EQ(request->verbose, c.verbose);
    EXPECT_EQ(settings.AbweichEd, c.abweich);
    EXPECT_EQ(settings.AbweichLinEd, c.abweichLin);
}

// clang-format off
const PrepareCase prepareCases[] = {
    //                                                                              exact  dedupe close  fit    verbose
    {"defaults",     {"prepare", "in.dxf", "out.dxf"},                          true, true,  true,  true,  true,  false, 0.1,  0.01},
    {"bothNumbers",  {"prepare", "in.dxf", "out.dxf", "0.05", "0.002"},         true, true,  true,  true,  true,  false, 0.05, 0.002},
    {"stepsOff",     {"prepare", "in.dxf", "out.dxf", "--no-dedupe", "--no-close", "--no-fit"},
                                                                                true, true,  false, false, false, false, 0.1,  0.01},
    {"sampling",     {"--sampling", "prepare", "in.dxf", "out.dxf", "-v"},      true, false, true,  true,  true,  true,  0.1,  0.01},
    {"verboseLong",  {"prepare", "in.dxf", "out.dxf", "0.2", "--verbose"},      true, true,  true,  true,  true,  true,  0.2,  0.01},
    {"bothTests",    {"prepare", "in.dxf", "out.dxf", "--exact", "--sampling"}, false, false, false, false, false, false, 0, 0},
    {"stepOfPrepareWithConvert2", {"convert2", "in.dxf", "out.dxf", "--no-close"}, false, false, false, false, false, false, 0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments, PrepareOptionTest, testing::ValuesIn(prepareCases), [](const auto& info) {
    return std::string(info.param.name);
});
