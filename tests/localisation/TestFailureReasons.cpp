// SPDX-License-Identifier: Apache-2.0
// Tests of the failure reasons' words: every code and error number in each of the seven languages, as
// fixtures/failure_reason_texts.tsv holds them (for the codes and write errors: the bytes the messages
// showed when reasons still travelled as German text).
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "basics/FailureReason.h"
#include "basics/ProgramFolder.h"

#include "localisation/Messages.h"
#include "localisation/translateunit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ostrelo {
namespace {

using testing::TemporaryFolder;

constexpr int languages = 7;

const std::map<std::string, FailureCode>& codeNames() {
    static const std::map<std::string, FailureCode> names = {
        {"Folder", FailureCode::Folder},
        {"Device", FailureCode::Device},
        {"BlockDevice", FailureCode::BlockDevice},
        {"Socket", FailureCode::Socket},
        {"Pipe", FailureCode::Pipe},
        {"PipeWithoutWriter", FailureCode::PipeWithoutWriter},
        {"NotRegular", FailureCode::NotRegular},
        {"NotEnoughMemory", FailureCode::NotEnoughMemory},
        {"InputChanged", FailureCode::InputChanged},
        {"PipeWithoutReader", FailureCode::PipeWithoutReader},
        {"PipeClosed", FailureCode::PipeClosed},
        {"DiskFull", FailureCode::DiskFull},
        {"QuotaExceeded", FailureCode::QuotaExceeded},
        {"ReadOnly", FailureCode::ReadOnly},
        {"NoPermission", FailureCode::NoPermission},
        {"NoSuchFolder", FailureCode::NoSuchFolder},
        {"PathNotFolder", FailureCode::PathNotFolder},
        {"FileTooLarge", FailureCode::FileTooLarge},
        {"InputOutputError", FailureCode::InputOutputError},
        {"NameTooLong", FailureCode::NameTooLong},
        {"TooManyLinks", FailureCode::TooManyLinks},
        {"NoSuchFile", FailureCode::NoSuchFile},
        {"NoReadPermission", FailureCode::NoReadPermission},
        {"TooManyOpenFiles", FailureCode::TooManyOpenFiles},
    };
    return names;
}

const std::map<std::string, int>& errorNames() {
    static const std::map<std::string, int> names = {
        {"EPERM", EPERM},
        {"ENOENT", ENOENT},
        {"EIO", EIO},
        {"EACCES", EACCES},
        {"ENOTDIR", ENOTDIR},
        {"EISDIR", EISDIR},
        {"EFBIG", EFBIG},
        {"ENOSPC", ENOSPC},
        {"EROFS", EROFS},
        {"EPIPE", EPIPE},
        {"ENAMETOOLONG", ENAMETOOLONG},
        {"ELOOP", ELOOP},
        {"EDQUOT", EDQUOT},
        {"ENOMEM", ENOMEM},
        {"EMFILE", EMFILE},
        {"ENFILE", ENFILE},
    };
    return names;
}

struct ReasonRow {
    std::string kind; // code, write or read
    std::string name;
    std::vector<std::string> texts; // one per language
};

std::vector<ReasonRow> readRows() {
    std::ifstream file(std::string(OSTRELO_FIXTURE_DIR) + "/failure_reason_texts.tsv", std::ios::binary);
    std::vector<ReasonRow> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, '\t'))
            cells.push_back(cell);
        EXPECT_EQ(cells.size(), 2U + languages) << line;
        if (cells.size() != 2U + languages)
            continue;
        rows.push_back({cells[0], cells[1], {cells.begin() + 2, cells.end()}});
    }
    return rows;
}

FailureReason reasonOf(const ReasonRow& row) {
    if (row.kind == "code")
        return codeNames().at(row.name);
    const int error = errorNames().at(row.name);
    return row.kind == "write" ? writeFailure(error) : readFailure(error);
}

class FailureReasonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(programFolder() / "translate.dat", folder / "translate.dat");
        resetTranslation();
        InitTranslation(folder.path(), tableReporter);
    }
    void TearDown() override {
        language = 0;
        resetTranslation();
    }

    TemporaryFolder folder;
    RecordingReporter tableReporter;
};

// Every code, write error and read error in every language, as the table of texts has it.
TEST_F(FailureReasonsTest, everyReasonHasItsWordsInEveryLanguage) {
    const std::vector<ReasonRow> rows = readRows();
    std::set<FailureCode> tested;
    for (const ReasonRow& row : rows) {
        const FailureReason reason = reasonOf(row);
        tested.insert(reason.code());
        for (int chosen = 0; chosen < languages; ++chosen) {
            SCOPED_TRACE(row.kind + " " + row.name + " in language " + std::to_string(chosen));
            language = chosen;
            EXPECT_EQ(reasonText(reason), row.texts[static_cast<std::size_t>(chosen)]);
        }
    }
    for (const FailureCode code : worded) {
        EXPECT_TRUE(tested.count(code) == 1) << "no words tested for code " << static_cast<int>(code);
        EXPECT_FALSE(reasonSource(code).empty());
    }
    EXPECT_TRUE(tableReporter.reports.empty());
}

// An error number without words of our own shows the system's words in every language, for writing,
// for reading and as it came (a folder a batch could not make); no error is no reason.
TEST_F(FailureReasonsTest, anErrorWithoutWordsOfOurOwnShowsTheSystemsWords) {
    std::map<std::string, std::set<int>> worded;
    for (const ReasonRow& row : readRows())
        if (row.kind != "code")
            worded[row.kind].insert(errorNames().at(row.name));
    for (int chosen = 0; chosen < languages; ++chosen) {
        language = chosen;
        for (int error = 1; error < 134; ++error) {
            SCOPED_TRACE(std::to_string(error) + " in language " + std::to_string(chosen));
            const std::string system = std::strerror(error);
            if (worded["write"].count(error) == 0) {
                EXPECT_EQ(reasonText(writeFailure(error)), system);
            }
            if (worded["read"].count(error) == 0) {
                EXPECT_EQ(reasonText(readFailure(error)), system);
            }
            EXPECT_EQ(reasonText(FailureReason::system(error)), system);
        }
        EXPECT_FALSE(FailureReason::system(0));
        EXPECT_EQ(reasonText(FailureReason::system(0)), "");
        EXPECT_EQ(reasonText(FailureReason()), "");
        EXPECT_EQ(reasonText(FailureReason::unexpected("vector::_M_realloc_insert")),
                  "vector::_M_realloc_insert");
    }
}

// A reason's words are those of the language chosen when it is shown, not when it was made.
TEST_F(FailureReasonsTest, wordsFollowTheLanguageChosenWhenShown) {
    language = 0;
    const FailureReason reason = readFailure(ENOENT);
    language = 4;
    EXPECT_EQ(reasonText(reason), "il file non esiste");
    language = 1;
    EXPECT_EQ(reasonText(reason), "the file does not exist");
}

} // namespace
} // namespace ostrelo
