// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the whole command line on a scratch folder, with inputs and outputs of every
// kind, under ASan/UBSan.
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/fuzz_command_line -dict=fuzz/dxf.dict -max_len=4096 -max_total_time=1200 \
//       fuzz/corpus-command-line tests/fixtures
//
// The first byte picks the conversion, what the input is (a file of the remaining bytes, missing, a
// folder, a link to the file), what stands where the output goes (nothing, an older output, a folder,
// a link) and the numbers after the file names. Whatever happens: the exit code is 0, 1 or 2, the
// input is never changed, a run that fails leaves an older output as it was, and no temporary file is
// left behind.
#include "CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrelo;
namespace fs = std::filesystem;

namespace {

const fs::path& scratchFolder() {
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "ostrelo-fuzz-cli-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr)
            std::abort();
        // The program's options and translations stay inside the scratch folder.
        setenv("XDG_CONFIG_HOME", name.c_str(), 1);
        return fs::path(name);
    }();
    return folder;
}

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path folder = scratchFolder() / "run";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);

    const fs::path file = folder / "input.dxf";
    writeBytes(file, bytes);
    fs::path input = file;
    switch (choice & 3) {
    case 1:
        input = folder / "missing.dxf";
        break;
    case 2:
        input = folder;
        break;
    case 3:
        input = folder / "link.dxf";
        fs::create_symlink(file, input);
        break;
    default:
        break;
    }

    fs::path output = folder / "output.dxf";
    const std::string older = "older output\r\n";
    switch ((choice >> 2) & 3) {
    case 1:
        writeBytes(output, older);
        break;
    case 2:
        fs::create_directory(output);
        break;
    case 3:
        writeBytes(folder / "target.dxf", older);
        fs::create_symlink(folder / "target.dxf", output);
        break;
    default:
        break;
    }

    const char* conversions[] = {"convert1", "convert2", "convert3", "convert1"};
    std::vector<std::string> arguments{conversions[(choice >> 4) & 3], input.string(), output.string()};
    const char* numbers[] = {"0.1", "0", "1e6", "x"};
    if (choice & 0x40)
        arguments.push_back(numbers[bytes.size() % 4]);
    if (choice & 0x80)
        arguments.push_back(numbers[(bytes.size() / 4) % 4]);

    std::ostringstream out;
    std::ostringstream err;
    const int code = RunCommandLine(arguments, out, err);
    if (code < 0 || code > 2)
        std::abort();
    if (readBytes(file) != bytes)
        std::abort(); // the input was changed
    if (code != 0 && ((choice >> 2) & 3) == 1 && readBytes(output) != older)
        std::abort(); // a failed run touched the older output
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".ostrelo-") != std::string::npos)
            std::abort(); // a temporary file was left behind
    return 0;
}
