// Placeholder for the arc conversion until its reader and writer land.
#include "app/Conversions.h"

namespace ostrelo {

bool Convert(const ConversionSettings&, const std::filesystem::path& fname1, const std::filesystem::path&, Reporter& r) {
    r.failure(19, fname1.string());
    return false;
}

} // namespace ostrelo
