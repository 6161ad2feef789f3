// Reading a conversion and its optional numbers from the command line.
#include "app/CommandLineArguments.h"

namespace ostrelo {

std::optional<ConversionRequest> parseConversionCommand(const std::vector<std::string>& arguments,
                                                        ConversionSettings& settings) {
    if (arguments.size() < 3)
        return std::nullopt;
    ConversionKind kind;
    const std::string& command = arguments[0];
    if (command == "convert1")
        kind = ConversionKind::Arcs;
    else if (command == "convert2")
        kind = ConversionKind::Lines;
    else if (command == "convert3")
        kind = ConversionKind::Polylines;
    else
        return std::nullopt;

    auto setFrom = [&](std::size_t index, double& field, const SettingRule& rule) {
        if (index >= arguments.size())
            return;
        if (std::optional<double> value = parseDecimalNumber(arguments[index]))
            ConversionSettings::set(field, rule, *value);
    };
    if (kind == ConversionKind::Arcs) {
        setFrom(3, settings.AbweichEd, settingrules::AbweichEd);
        setFrom(4, settings.TestEd, settingrules::TestEd);
        setFrom(5, settings.Test2Ed, settingrules::Test2Ed);
    } else {
        setFrom(3, settings.AbweichLinEd, settingrules::AbweichLinEd);
    }
    return ConversionRequest{kind, arguments[1], arguments[2]};
}

} // namespace ostrelo
