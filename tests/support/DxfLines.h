// SPDX-License-Identifier: Apache-2.0
// Small drawings written inline in tests: one string per line.
#pragma once

#include <initializer_list>
#include <string>

namespace ostrelo::testing {

// Joins the lines with LF; a trailing LF ends the last line.
inline std::string dxf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// Lines as the writers write them: each ended by CR LF.
inline std::string written(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace ostrelo::testing
