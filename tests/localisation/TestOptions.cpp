// SPDX-License-Identifier: Apache-2.0
// Tests of the options file: where the data folder is, and what options.dat gives back.
#include "EnvironmentSetting.h"
#include "TestFiles.h"

#include "localisation/Options.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace ostrelo {
namespace {

using testing::EnvironmentSetting;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

class OptionsTest : public ::testing::Test {
  protected:
    std::filesystem::path dataFolder() const { return config.path() / "Halvern" / "Ostrelo" / ""; }

    TemporaryFolder config;
    TemporaryFolder program;
    EnvironmentSetting xdg{"XDG_CONFIG_HOME", config.path().string()};
};

TEST_F(OptionsTest, dataFolderLiesBelowTheConfigurationFolderAndIsMadeOnlyWhenAsked) {
    EXPECT_EQ(GetProgramDir(false, program.path()), dataFolder());
    EXPECT_FALSE(std::filesystem::exists(dataFolder()));

    EXPECT_EQ(GetProgramDir(true, program.path()), dataFolder());
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder()));
}

struct FolderCase {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected; // below the test's home folder; empty: the program folder
};

class DataFolderChoice : public OptionsTest, public ::testing::WithParamInterface<FolderCase> {};

// clang-format off
const FolderCase folderCases[] = {
    {"emptyXdgFallsBackToHome",    std::string(""),         std::string("HOME"), ".config/Halvern/Ostrelo/"},
    {"relativeXdgFallsBackToHome", std::string("relative"), std::string("HOME"), ".config/Halvern/Ostrelo/"},
    {"unsetXdgFallsBackToHome",    std::nullopt,            std::string("HOME"), ".config/Halvern/Ostrelo/"},
    {"neitherGivesProgramFolder",  std::nullopt,            std::nullopt,        ""},
    {"relativeHomeGivesProgram",   std::nullopt,            std::string("rel"),  ""},
};
// clang-format on

TEST_P(DataFolderChoice, followsTheEnvironment) {
    const auto home = [&](const std::optional<std::string>& value) -> std::optional<std::string> {
        if (value == "HOME")
            return config.path().string();
        return value;
    };
    EnvironmentSetting xdgCase("XDG_CONFIG_HOME", GetParam().xdg);
    EnvironmentSetting homeCase("HOME", home(GetParam().home));

    const std::filesystem::path expected =
        GetParam().expected.empty() ? program.path() : config.path() / GetParam().expected;
    EXPECT_EQ(GetProgramDir(true, program.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Environment,
                         DataFolderChoice,
                         ::testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StoredCase {
    const char* name;
    std::optional<std::string> bytes; // nullopt: no options.dat
    int language;
};

class StoredLanguage : public OptionsTest, public ::testing::WithParamInterface<StoredCase> {};

// clang-format off
const StoredCase storedCases[] = {
    {"noFile",            std::nullopt,                              1},
    {"german",            std::string("\x00\x00\x00\x00", 4),        0},
    {"dutch",             std::string("\x03\x00\x00\x00", 4),        3},
    {"portuguese",        std::string("\x06\x00\x00\x00", 4),        6},
    {"justBeyond",        std::string("\x07\x00\x00\x00", 4),        1},
    {"negative",          std::string("\xFF\xFF\xFF\xFF", 4),        1},
    {"highByteSet",       std::string("\x02\x00\x00\x01", 4),        1},
    {"emptyFile",         std::string(),                             1},
    {"threeBytes",        std::string("\x03\x00\x00", 3),            1},
    {"longerFileReadsFour", std::string("\x02\x00\x00\x00\x09", 5),  2},
};
// clang-format on

TEST_P(StoredLanguage, givesTheStoredNumberOrTheDefault) {
    if (GetParam().bytes) {
        std::filesystem::create_directories(dataFolder());
        writeFile(dataFolder() / "options.dat", *GetParam().bytes);
    }

    EXPECT_EQ(LoadOptions(program.path()), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(Files, StoredLanguage, ::testing::ValuesIn(storedCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(OptionsTest, saveMakesTheFolderAndWritesFourLittleEndianBytes) {
    EXPECT_TRUE(SaveOptions(2, program.path()));

    EXPECT_EQ(readFile(dataFolder() / "options.dat"), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(LoadOptions(program.path()), 2);

    EXPECT_TRUE(SaveOptions(5, program.path()));
    EXPECT_EQ(readFile(dataFolder() / "options.dat"), std::string("\x05\x00\x00\x00", 4));
}

TEST_F(OptionsTest, withoutAConfigurationFolderTheProgramFolderHoldsTheFile) {
    EnvironmentSetting noXdg("XDG_CONFIG_HOME", std::nullopt);
    EnvironmentSetting noHome("HOME", std::nullopt);

    EXPECT_TRUE(SaveOptions(3, program.path()));

    EXPECT_EQ(readFile(program.path() / "options.dat"), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(LoadOptions(program.path()), 3);
}

TEST_F(OptionsTest, saveThatCannotMakeTheFolderFailsAndLoadGivesTheDefault) {
    writeFile(config.path() / "plain-file", "not a folder");
    EnvironmentSetting xdgOnFile("XDG_CONFIG_HOME", (config.path() / "plain-file").string());

    EXPECT_FALSE(SaveOptions(3, program.path()));
    EXPECT_EQ(LoadOptions(program.path()), 1);
}

} // namespace
} // namespace ostrelo
