// Placeholder conversions until their readers and writers land.
#include "app/Conversions.h"

namespace ostrelo {

bool Convert(const ConversionSettings&, const std::filesystem::path& fname1, const std::filesystem::path&, Reporter& r) {
    r.failure(19, fname1.string());
    return false;
}
bool convert3(const ConversionSettings&, const std::filesystem::path& fname1, const std::filesystem::path&, Reporter& r) {
    r.failure(19, fname1.string());
    return false;
}

} // namespace ostrelo
