// SPDX-License-Identifier: Apache-2.0
// Runs the conversions on drawings that another thread changes while they are converted: cut short,
// grown, cut and grown back, or overwritten in place with DXF-like text. Built with the sanitizers (the
// fuzz preset), it looks for what a file changing under its mapping could do to a conversion: reads past
// an end, a trust in a second reading, a wait for ever, an output without end. What a run outputs does
// not matter; each ends, leaves no temporary file, and writes no output larger than a few times its input
// (before, convert3 on an input cut short copied the zero-filled rest once per polyline). Arc conversions
// draw the picture of what they changed every other run.
//
//   stress_changing_input SECONDS DRAWING...
//   stress_changing_input --runs=N DRAWING...     (N runs: the regular test, tests/CMakeLists.txt)
#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "basics/Reporter.h"
#include "runner/Conversions.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostrelo;

namespace {

std::string readWhole(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

enum class Change { Cut, Overwrite, Grow, CutAndGrowBack };

// Changes the file `path` of `size` bytes a few dozen times, until `finished`.
void keepChanging(const std::string& path,
                  off_t size,
                  Change change,
                  std::uint64_t seed,
                  const std::atomic<bool>& finished) {
    static const char* const texts[] = {
        "0\nVERTEX\n", "10\n", "0\nSEQEND\n", "90\n99999\n", "\n\n\n", "0\nLWPOLYLINE\n", "10\nabc\n", "0\n"};
    std::mt19937_64 random(seed);
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return;
    for (int n = 0; n < 50 && !finished; ++n) {
        const auto somewhere = static_cast<off_t>(random() % static_cast<std::uint64_t>(size + 1));
        bool done = true;
        switch (change) {
        case Change::Cut:
            done = ftruncate(file, somewhere) == 0;
            break;
        case Change::Overwrite: {
            const std::string text = texts[random() % std::size(texts)];
            done = pwrite(file, text.data(), text.size(), somewhere) >= 0;
            break;
        }
        case Change::Grow:
            done = ftruncate(file, size + static_cast<off_t>(random() % 100000)) == 0;
            break;
        case Change::CutAndGrowBack:
            done = ftruncate(file, somewhere) == 0 && ftruncate(file, size) == 0;
            break;
        }
        if (!done)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    close(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: stress_changing_input SECONDS|--runs=N DRAWING...\n");
        return 2;
    }
    const std::string_view length = argv[1];
    const bool counted = length.starts_with("--runs=");
    const int limit = std::atoi(counted ? argv[1] + 7 : argv[1]);
    std::vector<std::string> drawings;
    for (int k = 2; k < argc; ++k)
        drawings.push_back(readWhole(argv[k]));
    // A folder of its own: two of these running at once (ctest and a long run) do not meet.
    std::string pattern = (std::filesystem::temp_directory_path() / "stress-changing-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path folder = pattern;
    const std::string in = (folder / "input.dxf").string();
    const std::string out = (folder / "output.dxf").string();
    std::mt19937_64 random(20261216);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    int runs = 0;
    int withoutOutput = 0;
    int pictures = 0;
    double slowest = 0;
    int failures = 0;
    while (counted ? runs < limit : std::chrono::steady_clock::now() < until) {
        const std::string& drawing = drawings[random() % drawings.size()];
        std::ofstream(in, std::ios::binary | std::ios::trunc) << drawing;
        const auto kind = static_cast<ConversionKind>(random() % 3);
        ConversionSettings settings;
        settings.exactArcs = random() % 3 == 0;
        settings.jobs = 1 + static_cast<int>(random() % 3);
        const bool drawn = kind == ConversionKind::Arcs && random() % 2 == 0;
        const auto delay = std::chrono::microseconds(random() % 20000);
        const auto change = static_cast<Change>(random() % 4);
        const std::uint64_t seed = random();
        std::atomic<bool> finished{false};
        std::thread changer([&] {
            std::this_thread::sleep_for(delay);
            keepChanging(in, static_cast<off_t>(drawing.size()), change, seed, finished);
        });
        SilentReporter reporter;
        NoProgress progress;
        std::string picture;
        const auto start = std::chrono::steady_clock::now();
        const bool written =
            runConversion(kind, in, out, settings, reporter, progress, drawn ? &picture : nullptr)
                .has_value();
        finished = true;
        changer.join();
        slowest = std::max(slowest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++runs;
        withoutOutput += written ? 0 : 1;
        pictures += written && drawn ? 1 : 0;
        // The input grows by at most 100,000 bytes; no conversion writes more than a few times its input.
        std::error_code error;
        const auto outputSize = std::filesystem::file_size(out, error);
        if (written && !error && outputSize > 4 * (drawing.size() + 100000) + 65536) {
            std::fprintf(stderr,
                         "run %d: output of %ju bytes from %zu\n",
                         runs,
                         std::uintmax_t(outputSize),
                         drawing.size());
            ++failures;
        }
        if (written && drawn && picture.find("</svg>") == std::string::npos) {
            std::fprintf(stderr, "run %d: a picture without its end\n", runs);
            ++failures;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".output.dxf.ostrelo-")) {
                std::fprintf(stderr, "run %d: temporary file left: %s\n", runs, entry.path().c_str());
                std::filesystem::remove(entry.path(), error);
                ++failures;
            }
        std::filesystem::remove(out, error);
    }
    std::filesystem::remove_all(folder);
    std::printf("%d runs, %d without output, %d pictures, slowest %.2f s, %d faults\n",
                runs,
                withoutOutput,
                pictures,
                slowest,
                failures);
    return failures == 0 ? 0 : 1;
}
