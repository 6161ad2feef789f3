// SPDX-License-Identifier: Apache-2.0
// Turning the program's UTF-16 texts into UTF-8 for the command line and file names, and back.
#pragma once

#include <string>
#include <string_view>

namespace ostrelo {

// UTF-8 of a UTF-16 text; a surrogate without its partner becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-16 of a UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

} // namespace ostrelo
