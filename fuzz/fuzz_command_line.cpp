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
// a link) and the numbers after the file names. The last byte picks what happens meanwhile: nothing,
// the output is a FIFO that a reader drains, a FIFO whose reader goes away after a few bytes, or a
// signal that removes the temporary file arrives during the run (one that libFuzzer leaves alone, with
// a handler that lets the run go on). Whatever happens: the program is not ended (by SIGPIPE, say),
// the exit code is 0, 1 or 2, the input is never changed, a run that fails leaves an older output as it
// was, and no temporary file is left behind.
#include "CommandLine.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

// Signals whose default ends the program and that libFuzzer does not use for itself (it takes SIGINT,
// SIGTERM, SIGUSR1, SIGUSR2, SIGALRM and SIGXFSZ). A handler of ours stands behind the writer's, so
// that the run goes on once the writer's handler has removed its temporary file.
constexpr int sentSignals[] = {SIGPWR, SIGPOLL, SIGVTALRM, SIGPROF};
std::atomic<int> signalsCaught{0};

extern "C" void countSignal(int) {
    signalsCaught.fetch_add(1);
}

void installSignalHandlers() {
    static const bool installed = [] {
        for (const int signal : sentSignals)
            std::signal(signal, &countSignal);
        return true;
    }();
    (void)installed;
}

// Reads a FIFO until the run has ended (a reader opened without waiting sees no writer as the end, so
// it cannot tell "not yet" from "done"), or until it has `keep` bytes, then closes it.
class FifoReader {
  public:
    FifoReader(const fs::path& fifo, std::size_t keep) {
        m_descriptor = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_descriptor < 0)
            std::abort();
        m_thread = std::thread([this, keep] {
            char piece[65536];
            for (;;) {
                pollfd wait{m_descriptor, POLLIN, 0};
                poll(&wait, 1, 5);
                const ssize_t got = read(m_descriptor, piece, sizeof piece);
                if (got > 0)
                    m_received += static_cast<std::size_t>(got);
                if (m_received >= keep || (got <= 0 && m_runEnded.load()))
                    break;
            }
            close(m_descriptor);
        });
    }
    ~FifoReader() {
        m_runEnded.store(true);
        m_thread.join();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

  private:
    int m_descriptor = -1;
    std::size_t m_received = 0;
    std::atomic<bool> m_runEnded{false};
    std::thread m_thread;
};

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

    // What happens while the command line runs, from the last byte.
    const std::uint8_t meanwhile = data[size - 1];
    std::optional<FifoReader> reader;
    const bool outputIsFifo = (meanwhile & 3) == 1 || (meanwhile & 3) == 2;
    if (outputIsFifo) {
        fs::remove_all(output, ignored);
        if (mkfifo(output.c_str(), 0600) != 0)
            std::abort();
        // A reader that goes away once it has a few bytes: the writer's next bytes meet a closed pipe.
        const std::size_t keep = (meanwhile & 3) == 1 ? SIZE_MAX : 1 + std::size_t(meanwhile >> 2) * 64;
        reader.emplace(output, keep);
    }
    std::thread sender;
    if ((meanwhile & 3) == 3) {
        installSignalHandlers();
        const int signal = sentSignals[(meanwhile >> 2) & 3];
        const auto after = std::chrono::microseconds(50 * (meanwhile >> 4));
        sender = std::thread([signal, after] {
            std::this_thread::sleep_for(after);
            kill(getpid(), signal);
        });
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
    if (sender.joinable())
        sender.join();
    reader.reset();
    if (code < 0 || code > 2)
        std::abort();
    if (readBytes(file) != bytes)
        std::abort(); // the input was changed
    if (code != 0 && ((choice >> 2) & 3) == 1 && !outputIsFifo && readBytes(output) != older)
        std::abort(); // a failed run touched the older output
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".ostrelo-") != std::string::npos)
            std::abort(); // a temporary file was left behind
    return 0;
}
