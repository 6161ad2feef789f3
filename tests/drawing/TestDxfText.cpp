// SPDX-License-Identifier: Apache-2.0
// Loading an input: what is read, and what is refused before anything is read.
#include "SpecialFiles.h"
#include "TestFiles.h"
#include "basics/FileKind.h"

#include "drawing/DxfText.h"
#include "drawing/MappedFile.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrelo {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

struct RefusedInput {
    const char* name;
    std::function<std::filesystem::path(const TemporaryFolder&)> make;
    FailureCode reason;
};

class RefusedInputTest : public ::testing::TestWithParam<RefusedInput> {};

// None of these holds a drawing; none is read (a FIFO without a writer would hang in open, /dev/zero be
// read to the size limit).
TEST_P(RefusedInputTest, isRefusedWithItsKind) {
    TemporaryFolder folder;
    const std::filesystem::path path = GetParam().make(folder);
    DxfText text;
    FailureReason reason;
    EXPECT_EQ(text.load(path, &reason), DxfText::LoadResult::CannotOpen);
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_TRUE(text.bytes().empty());
}

std::filesystem::path fifoWithoutWriter(const TemporaryFolder& folder) {
    mkfifo((folder / "pipe").c_str(), 0600);
    return folder / "pipe";
}

std::filesystem::path socketFile(const TemporaryFolder& folder) {
    testing::makeSocket(folder / "socket");
    return folder / "socket";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedInputTest, ::testing::Values(
    RefusedInput{"folder",            [](const auto& folder) { return folder.path(); }, FailureCode::Folder},
    RefusedInput{"zeroDevice",        [](const auto&) { return std::filesystem::path("/dev/zero"); }, FailureCode::Device},
    RefusedInput{"fifoWithoutWriter", &fifoWithoutWriter, FailureCode::PipeWithoutWriter},
    RefusedInput{"socket",            &socketFile, FailureCode::Socket}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A file of 3 GiB is refused by its size, before any memory is taken for it.
// A mapped file cut short reads as zeros from the cut on. A reader that went on would take the whole
// zero-filled rest for one line (and trim and copy it for every entity read again): once the mapping
// lost pages, every reader of it, also one made from its borrowed bytes, ends at its next pair.
TEST(DxfText, aReaderOfAMappingCutShortEndsAtItsNextPair) {
    TemporaryFolder folder;
    std::string drawing = "0\nSECTION\n2\nENTITIES\n";
    while (drawing.size() < 3 * 4096)
        drawing += "0\nLINE\n10\n1\n20\n2\n11\n3\n21\n4\n";
    writeFile(folder / "in.dxf", drawing);
    DxfText text;
    ASSERT_EQ(text.load(folder / "in.dxf"), DxfText::LoadResult::Ok);
    DxfText borrowed;
    borrowed.borrow(text.bytes());
    PairReader reader(text);
    PairReader other(borrowed, 16);
    EXPECT_TRUE(reader.read().is("0", "SECTION"));
    EXPECT_FALSE(text.lost());
    struct stat file {};
    ASSERT_EQ(stat((folder / "in.dxf").c_str(), &file), 0);
    ASSERT_TRUE(MappedFile::simulateCut(file, 6000));
    EXPECT_TRUE(text.lost());
    EXPECT_TRUE(borrowed.lost());
    EXPECT_FALSE(text.unchanged());
    // The bytes before the cut are as they were, those after it zeros.
    EXPECT_EQ(text.bytes().substr(0, 6000), std::string_view(drawing).substr(0, 6000));
    EXPECT_EQ(text.bytes()[6000], '\0');
    for (PairReader* r : {&reader, &other}) {
        const ReadPair pair = r->read();
        EXPECT_TRUE(pair.code.empty());
        EXPECT_TRUE(pair.value.empty());
        EXPECT_TRUE(r->atEnd());
    }
}

// Pages let go of read as before; bytes that no mapping holds, and a mapping that lost pages to a cut
// (whose page at the cut holds its bytes before it in fresh memory), are left as they are.
TEST(DxfText, pagesLetGoOfReadAsBeforeAndNothingElseIsTouched) {
    TemporaryFolder folder;
    std::string drawing = "0\nSECTION\n2\nENTITIES\n";
    while (drawing.size() < 5 * 4096)
        drawing += "0\nLINE\n10\n1\n20\n2\n11\n3\n21\n4\n";
    writeFile(folder / "in.dxf", drawing);
    DxfText text;
    ASSERT_EQ(text.load(folder / "in.dxf"), DxfText::LoadResult::Ok);
    MappedFile::releasePages(text.bytes().data() + 100, 3 * 4096);
    EXPECT_EQ(text.bytes(), drawing);
    MappedFile::releasePages(text.bytes().data(), text.bytes().size());
    EXPECT_EQ(text.bytes(), drawing);
    EXPECT_TRUE(text.unchanged());
    std::string copy = drawing;
    MappedFile::releasePages(copy.data(), copy.size());
    EXPECT_EQ(copy, drawing);
    struct stat file {};
    ASSERT_EQ(stat((folder / "in.dxf").c_str(), &file), 0);
    ASSERT_TRUE(MappedFile::simulateCut(file, 6000));
    MappedFile::releasePages(text.bytes().data(), text.bytes().size());
    EXPECT_EQ(text.bytes().substr(0, 6000), std::string_view(drawing).substr(0, 6000));
    EXPECT_EQ(text.bytes()[6000], '\0');
}

TEST(DxfText, refusesAnInputOfTheSizeLimitUnread) {
    TemporaryFolder folder;
    writeFile(folder / "huge.dxf", "");
    ASSERT_EQ(truncate((folder / "huge.dxf").c_str(), static_cast<off_t>(DxfText::maxInputBytes)), 0);
    DxfText text;
    EXPECT_EQ(text.load(folder / "huge.dxf"), DxfText::LoadResult::TooLarge);
}

// More than a pipe holds (64 KiB): the write returns only once the loader has opened the FIFO and
// read from it, so the writer's end is closed while the loader waits for the rest.
TEST(DxfText, readsAFifoThatHasAWriter) {
    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string drawing = "0\nSECTION\n";
    while (drawing.size() < 300000)
        drawing += "999\na comment line to fill the pipe\n";
    drawing += "0\nEOF\n";
    const int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    DxfText text;
    DxfText::LoadResult result = DxfText::LoadResult::CannotOpen;
    std::thread reader([&] { result = text.load(fifo); });
    ASSERT_EQ(write(writer, drawing.data(), drawing.size()), static_cast<ssize_t>(drawing.size()));
    close(writer);
    reader.join();
    EXPECT_EQ(result, DxfText::LoadResult::Ok);
    EXPECT_EQ(text.bytes(), drawing);
}

TEST(DxfText, dashIsStandardInput) {
    TemporaryFolder folder;
    writeFile(folder / "stdin", "0\nEOF\n");
    DxfText text;
    DxfText::LoadResult result = DxfText::LoadResult::CannotOpen;
    {
        testing::RedirectedStream input(STDIN_FILENO, folder / "stdin", O_RDONLY);
        result = text.load("-");
    }
    EXPECT_EQ(result, DxfText::LoadResult::Ok);
    EXPECT_EQ(text.bytes(), "0\nEOF\n");
}

} // namespace
// Line ends are searched a word at a time where a whole word lies in the bytes and a byte at a time near
// their end: lines of every length at every offset, with and without CR, and a last line without its end.
TEST(PairReader, findsEveryLineEndAsALineByLineSplit) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int lines = static_cast<int>(random() % 12);
        for (int k = 0; k < lines; ++k) {
            bytes += std::string(random() % 20, static_cast<char>('a' + random() % 3));
            bytes += random() % 3 == 0 ? "\r\n" : random() % 5 == 0 ? "\r" : "\n";
        }
        bytes += std::string(random() % 11, 'z');
        std::vector<std::string_view> expected;
        std::string_view rest(bytes);
        while (!rest.empty()) {
            const std::size_t feed = rest.find('\n');
            std::string_view line = rest.substr(0, feed);
            if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            expected.push_back(line);
            rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        }
        if (expected.size() % 2 == 1)
            expected.push_back(std::string_view());
        DxfText text;
        text.assign(bytes);
        PairReader reader(text);
        std::vector<std::string_view> read;
        while (!reader.atEnd()) {
            const ReadPair pair = reader.read();
            read.push_back(pair.code);
            read.push_back(pair.value);
        }
        ASSERT_EQ(read, expected) << bytes;
    }
}

} // namespace ostrelo
