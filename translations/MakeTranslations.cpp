// SPDX-License-Identifier: Apache-2.0
// Makes translate.dat from translations/ostrelo.tsv with the program's own table code, at build time.
//
// The source has one row per line: the German text, then English, French, Dutch, Italian, Spanish and
// Portuguese, separated by tabs, in UTF-8. Empty lines and lines starting with '#' are skipped. Inside
// a text, \n stands for a line break, \t for a tab and \\ for a backslash.
#include "basics/StreamReporter.h"

#include "localisation/TextEncoding.h"
#include "localisation/translateunit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int languagesInSource = 7;

// The table being made has no messages to look up: a report names its number.
std::string messageNumber(int message) {
    return "translation table: message " + std::to_string(message);
}

// A reason by its code's number: its words would be looked up in the table being made.
std::string reasonNumber(const ostrelo::FailureReason& reason) {
    return "reason " + std::to_string(static_cast<int>(reason.code()));
}

// The text as UTF-16; nothing when it is no valid UTF-8 (the decoder then put U+FFFD somewhere, and the
// way back differs).
std::optional<std::u16string> validUtf8(const std::string& text) {
    std::u16string result = ostrelo::fromUtf8(text);
    if (ostrelo::toUtf8(result) != text)
        return std::nullopt;
    return result;
}

std::optional<std::string> unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return text;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

int fail(const std::filesystem::path& source, int lineNumber, const std::string& why) {
    std::cerr << source.string() << ':' << lineNumber << ": " << why << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ostrelo_make_translations SOURCE.tsv OUTPUT_FOLDER\n";
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path folder = argv[2];
    std::ifstream input(source, std::ios::binary);
    if (!input) {
        std::cerr << "cannot open " << source.string() << '\n';
        return 1;
    }
    std::error_code ignored;
    std::filesystem::remove(folder / "translate.dat", ignored);

    ostrelo::StreamReporter reporter(std::cerr, &messageNumber, &reasonNumber);
    ostrelo::InitTranslation(folder, reporter);
    // Lookups in German return the source text and add the rows exactly as the program would.
    ostrelo::language = 0;

    std::string line;
    for (int lineNumber = 1; std::getline(input, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> fields = splitTabs(line);
        if (fields.size() != languagesInSource)
            return fail(source,
                        lineNumber,
                        "expected 7 texts separated by tabs, found " + std::to_string(fields.size()));
        std::vector<std::u16string> texts;
        for (const std::string& field : fields) {
            std::optional<std::string> unescaped = unescape(field);
            std::optional<std::u16string> text = unescaped ? validUtf8(*unescaped) : std::nullopt;
            if (!text)
                return fail(source, lineNumber, "a text is not valid UTF-8 or has an unknown escape");
            if (text->empty())
                return fail(source, lineNumber, "every language needs its text");
            texts.push_back(*text);
        }
        const std::uint32_t row = ostrelo::translationRowCount();
        ostrelo::Translate(texts[0]);
        if (ostrelo::translationRowCount() != row + 1)
            return fail(source, lineNumber, "the German text is already in the table or has no letters");
        for (int column = 1; column < languagesInSource; ++column)
            if (!ostrelo::setTranslationCell(row, column, texts[static_cast<std::size_t>(column)]))
                return fail(source, lineNumber, "translate.dat could not be written");
    }
    if (reporter.reported() || !ostrelo::SaveTranslation())
        return 1;
    return 0;
}
