// SPDX-License-Identifier: Apache-2.0
// Writing whole or not at all: what is replaced, what is written straight through, what is refused, and
// what a signal leaves behind.
#include "SpecialFiles.h"
#include "TestFiles.h"
#include "basics/FileKind.h"
#include "basics/SafeWrite.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrelo {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode;
}

TEST(SafeWrite, replacesTheFileALinkPointsToAndKeepsItsMode) {
    TemporaryFolder folder;
    writeFile(folder / "target.dxf", "earlier");
    chmod((folder / "target.dxf").c_str(), 0600);
    std::filesystem::create_symlink("target.dxf", folder / "link.dxf");
    std::filesystem::create_symlink(folder / "link.dxf", folder / "link-to-link.dxf");

    ASSERT_TRUE(writeWholeFile(folder / "link-to-link.dxf", "new"));

    EXPECT_EQ(readFile(folder / "target.dxf"), "new");
    EXPECT_TRUE(S_ISLNK(modeOf(folder / "link.dxf")));
    EXPECT_TRUE(S_ISLNK(modeOf(folder / "link-to-link.dxf")));
    EXPECT_EQ(modeOf(folder / "target.dxf") & 07777, 0600u);
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"link-to-link.dxf", "link.dxf", "target.dxf"}));
}

TEST(SafeWrite, aLinkToNothingMakesTheFileItNames) {
    TemporaryFolder folder;
    std::filesystem::create_symlink("made.dxf", folder / "link.dxf");
    ASSERT_TRUE(writeWholeFile(folder / "link.dxf", "new"));
    EXPECT_EQ(readFile(folder / "made.dxf"), "new");
    EXPECT_TRUE(S_ISLNK(modeOf(folder / "link.dxf")));
}

// Root may give the new file the old one's owner; others keep their own.
TEST(SafeWrite, rootKeepsTheOwnerOfAReplacedFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TemporaryFolder folder;
    writeFile(folder / "out.dxf", "earlier");
    ASSERT_EQ(chown((folder / "out.dxf").c_str(), 12345, 23456), 0);
    ASSERT_TRUE(writeWholeFile(folder / "out.dxf", "new"));
    struct stat info {};
    ASSERT_EQ(stat((folder / "out.dxf").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
}

class LongNameTest : public ::testing::TestWithParam<std::size_t> {};

// The temporary name adds 16 bytes to the target's; it is cut to fit the longest name a folder holds.
TEST_P(LongNameTest, writesTheFileAndLeavesNothingElse) {
    TemporaryFolder folder;
    const std::string name(GetParam(), 'n');
    ASSERT_TRUE(writeWholeFile(folder / name, "new"));
    EXPECT_EQ(readFile(folder / name), "new");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTest, ::testing::Values(239, 240, 250, 255));

TEST(SafeWrite, writesStraightIntoACharacterDeviceWithoutReplacingIt) {
    ASSERT_TRUE(writeWholeFile("/dev/null", "nothing to keep"));
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
}

TEST(SafeWrite, writesStraightIntoAFifo) {
    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    const bool written = writeWholeFile(fifo, "through the pipe");
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"pipe"});
}

// A FIFO that nobody opens for reading would block open() for ever; the first bytes wait a bounded
// time for a reader, then fail with the reason, and the FIFO stays as it was.
TEST(SafeWrite, aFifoWithoutAReaderFailsWithTheReasonInsteadOfWaitingForEver) {
    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SafeWrite file;
    file.setReaderWait(std::chrono::milliseconds(100));
    ASSERT_TRUE(file.open(fifo));
    EXPECT_FALSE(file.write("nobody reads this"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.reason(), FailureCode::PipeWithoutReader);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"pipe"});
}

// The reader may come after the open: the bytes wait for it (up to the reader wait) and go through whole.
TEST(SafeWrite, aFifoWhoseReaderComesLaterGetsEveryByte) {
    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SafeWrite file;
    ASSERT_TRUE(file.open(fifo));
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        received = readFile(fifo);
    });
    const bool written = file.write("late ") && file.write("reader") && file.commit();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, "late reader");
}

// A reader that goes away (`ostrelo ... - | head`) fails the write with the reason; SIGPIPE does not end
// the program, and a SIGPIPE that was pending before stays pending.
TEST(SafeWrite, aPipeWhoseReaderWentAwayFailsTheWriteWithoutSigpipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    SafeWrite file;
    ASSERT_TRUE(file.open("/proc/self/fd/" + std::to_string(ends[1])));
    close(ends[1]);
    EXPECT_FALSE(file.write("nobody reads this"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.reason(), FailureCode::PipeClosed);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// /dev/stdout on a pipe is a link to a path that does not exist (pipe:[...]); the kernel still opens it.
TEST(SafeWrite, writesStraightIntoAPipeNamedByItsDescriptor) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const bool written = writeWholeFile("/proc/self/fd/" + std::to_string(ends[1]), "through the pipe");
    close(ends[1]);
    char received[64] = {};
    const ssize_t got = read(ends[0], received, sizeof received);
    close(ends[0]);
    EXPECT_TRUE(written);
    EXPECT_EQ(std::string(received, got > 0 ? static_cast<std::size_t>(got) : 0), "through the pipe");
}

TEST(SafeWrite, dashIsStandardOutput) {
    TemporaryFolder folder;
    writeFile(folder / "stdout", "");
    bool written = false;
    {
        testing::RedirectedStream output(STDOUT_FILENO, folder / "stdout", O_WRONLY);
        written = writeWholeFile("-", "to standard output");
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(folder / "stdout"), "to standard output");
}

struct RefusedCase {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make; // false: cannot be made here
    FailureCode reason;
};

class RefusedTargetTest : public ::testing::TestWithParam<RefusedCase> {};

// What is neither a regular file nor a pipe or character device is never replaced.
TEST_P(RefusedTargetTest, isRefusedWithItsKindAndLeftAsItWas) {
    TemporaryFolder folder;
    const std::filesystem::path target = folder / "target";
    if (!GetParam().make(target))
        GTEST_SKIP() << "cannot make one here";
    const mode_t before = modeOf(target);
    SafeWrite file;
    EXPECT_FALSE(file.open(target));
    EXPECT_TRUE(file.refused());
    EXPECT_EQ(file.reason(), GetParam().reason);
    EXPECT_EQ(modeOf(target), before);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"target"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedTargetTest, ::testing::Values(
    RefusedCase{"folder",      [](const std::filesystem::path& path) { return std::filesystem::create_directory(path); },
                FailureCode::Folder},
    RefusedCase{"socket",      &testing::makeSocket, FailureCode::Socket},
    RefusedCase{"blockDevice", [](const std::filesystem::path& path) { return mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0; },
                FailureCode::BlockDevice}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class SignalTest : public ::testing::TestWithParam<int> {};

// A signal that ends the program while it writes removes the temporary file; the target stays as it was.
TEST_P(SignalTest, removesTheTemporaryFileAndEndsTheProgram) {
    TemporaryFolder folder;
    writeFile(folder / "out.dxf", "earlier");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGQUIT and SIGXCPU dump core: not here.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        SafeWrite file;
        if (file.open(folder / "out.dxf") && file.write("half of it"))
            raise(GetParam());
        _exit(99); // not ended by the signal
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.dxf"});
    EXPECT_EQ(readFile(folder / "out.dxf"), "earlier");
}

// Every signal that ends a program and can be caught, but SIGXFSZ (below).
// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals,
                         SignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT, SIGXCPU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });
// clang-format on

// The table above is the writer's whole list.
TEST(SafeWrite, everyTerminatingSignalIsCleanedUp) {
    std::vector<int> tested = {SIGINT,
                               SIGTERM,
                               SIGHUP,
                               SIGQUIT,
                               SIGUSR1,
                               SIGUSR2,
                               SIGALRM,
                               SIGVTALRM,
                               SIGPROF,
                               SIGPOLL,
                               SIGPWR,
                               SIGSTKFLT,
                               SIGXCPU,
                               SIGXFSZ};
    std::vector<int> cleaned(terminatingSignals.begin(), terminatingSignals.end());
    std::sort(tested.begin(), tested.end());
    std::sort(cleaned.begin(), cleaned.end());
    EXPECT_EQ(cleaned, tested);
}

// A file-size limit (ulimit -f) sends SIGXFSZ, which would end the program and leave the temporary
// file: it is a write error instead, with its reason, and the program goes on to report it.
TEST(SafeWrite, aFileSizeLimitIsAWriteErrorAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    writeFile(folder / "out.dxf", "earlier");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        SafeWrite file;
        const bool opened = file.open(folder / "out.dxf");
        const bool written = file.write(std::string(10000, 'x'));
        const bool failedWithReason = opened && !written && file.reason() == FailureCode::FileTooLarge;
        file.discard();
        _exit(failedWithReason ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.dxf"});
    EXPECT_EQ(readFile(folder / "out.dxf"), "earlier");
}

} // namespace
} // namespace ostrelo
