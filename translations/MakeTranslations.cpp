// Makes translate.dat from translations/ostrelo.tsv with the program's own table code, at build time.
//
// The source has one row per line: the German text, then English, French, Dutch, Italian, Spanish and
// Portuguese, separated by tabs, in UTF-8. Empty lines and lines starting with '#' are skipped. Inside
// a text, \n stands for a line break, \t for a tab and \\ for a backslash.
#include "app/StreamReporter.h"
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

std::optional<std::u16string> fromUtf8(const std::string& text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
        i += length;
    }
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

    ostrelo::StreamReporter reporter(std::cerr, &messageNumber);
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
            std::optional<std::u16string> text = unescaped ? fromUtf8(*unescaped) : std::nullopt;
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
