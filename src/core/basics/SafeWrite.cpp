// SPDX-License-Identifier: Apache-2.0
// Writing a file whole or not at all, through a temporary file in the target's folder.
#include "basics/SafeWrite.h"

#include "basics/FileKind.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ostrelo {

// SIGQUIT and SIGXCPU dump core as well; a stray SIGUSR1, SIGALRM or SIGPROF (a profiler's timer
// outliving it) ends the program as surely as SIGTERM. SIGPIPE is not here: writes to a pipe block it
// (see PipeSignalBlock). The faults (SIGSEGV, SIGBUS, ...) are not either: the mapped input's SIGBUS
// has a handler of its own, and a fault is no signal another program sends.
const std::array<int, 14> terminatingSignals = {SIGINT,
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

namespace {

// The temporary files that a signal must not leave behind. The handler only reads these slots and
// calls unlink, sigaction and raise, which are async-signal-safe; the slots are filled and emptied
// under a mutex, and a slot's path is complete before it is marked ready.
struct TemporarySlot {
    std::atomic<bool> ready{false};
    char path[PATH_MAX + 1] = {};
};
// A batch writes one file per thread at once, up to a thread per core and more with --jobs.
std::array<TemporarySlot, 64> temporarySlots;
std::array<struct sigaction, terminatingSignals.size()> previousActions;
std::array<bool, terminatingSignals.size()> handlerInstalled = {};
std::mutex slotMutex;
int slotsInUse = 0;

extern "C" void removeTemporariesAndRaise(int signal) {
    // A file-size limit (ulimit -f) is a write error like a full disk: write then fails with EFBIG, and
    // the writer reports it and removes the temporary file.
    if (signal == SIGXFSZ)
        return;
    for (TemporarySlot& slot : temporarySlots)
        if (slot.ready.load())
            unlink(slot.path);
    // The program ends as it would have without us (or does what its own handler does).
    for (std::size_t k = 0; k < terminatingSignals.size(); ++k)
        if (terminatingSignals[k] == signal)
            sigaction(signal, &previousActions[k], nullptr);
    raise(signal);
}

// Blocks SIGPIPE in the writing thread while it lives, so that a pipe without a reader fails the write
// with EPIPE instead of ending the program; a SIGPIPE the write raised is taken off again, one that was
// pending before is left pending.
class PipeSignalBlock {
  public:
    PipeSignalBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalBlock() {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

  private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

// Opens a FIFO for writing without waiting for a reader: -1 with errno ENXIO while it has none. The
// descriptor then blocks again, as a pipe's writer should.
int openFifoWithoutWaiting(const std::filesystem::path& fifo) {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0)
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

// Returns the slot, or -1 when all are taken (the file is then not cleaned up on a signal).
int registerTemporary(const std::string& path) {
    std::lock_guard<std::mutex> lock(slotMutex);
    for (std::size_t i = 0; i < temporarySlots.size(); ++i) {
        TemporarySlot& slot = temporarySlots[i];
        if (slot.ready.load() || path.size() > PATH_MAX)
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.ready.store(true);
        if (slotsInUse++ == 0) {
            for (std::size_t k = 0; k < terminatingSignals.size(); ++k) {
                struct sigaction action {};
                action.sa_handler = &removeTemporariesAndRaise;
                sigemptyset(&action.sa_mask);
                // A signal that the program ignores (nohup's SIGHUP) ends nothing: it stays ignored.
                handlerInstalled[k] = sigaction(terminatingSignals[k], nullptr, &previousActions[k]) == 0 &&
                                      previousActions[k].sa_handler != SIG_IGN &&
                                      sigaction(terminatingSignals[k], &action, nullptr) == 0;
            }
        }
        return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemporary(int index) {
    if (index < 0)
        return;
    std::lock_guard<std::mutex> lock(slotMutex);
    temporarySlots[static_cast<std::size_t>(index)].ready.store(false);
    if (--slotsInUse == 0)
        for (std::size_t k = 0; k < terminatingSignals.size(); ++k)
            if (handlerInstalled[k])
                sigaction(terminatingSignals[k], &previousActions[k], nullptr);
}

// The file a path names once its symbolic links are followed: the link's target, not the link, is
// replaced. A link to a file that does not exist yet names the file to make. Empty on a loop.
std::filesystem::path followLinks(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {};
}

// ".NAME.ostrelo-XXXXXX" beside the target, within the longest name a folder holds.
std::string temporaryName(const std::filesystem::path& target, std::mt19937_64& random) {
    static constexpr std::string_view suffix = ".ostrelo-";
    constexpr std::size_t randomChars = 6;
    constexpr std::size_t nameMax = NAME_MAX;
    std::string name = target.filename().string();
    const std::size_t room = nameMax - 1 - suffix.size() - randomChars;
    if (name.size() > room)
        name.resize(room);
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string made = ".";
    made += name;
    made += suffix;
    for (std::size_t i = 0; i < randomChars; ++i)
        made += letters[random() % (sizeof letters - 1)];
    return made;
}

} // namespace

SafeWrite::~SafeWrite() {
    discard();
}

void SafeWrite::fail(int error) {
    m_failed = true;
    if (!m_reason && error != 0)
        m_reason = writeFailure(error);
}

bool SafeWrite::refuse(FailureReason reason) {
    m_failed = true;
    m_refused = true;
    m_reason = std::move(reason);
    return false;
}

bool SafeWrite::open(const std::filesystem::path& target) {
    discard();
    m_failed = false;
    m_refused = false;
    m_replaces = false;
    m_written = m_writtenBack = 0;
    m_reason = {};
    m_fifo.clear();
    // "-" is standard output, written straight through.
    if (target == "-") {
        m_descriptor = STDOUT_FILENO;
        m_straight = true;
        m_ownsDescriptor = false;
        return true;
    }
    // The kernel follows the links, magic ones too (/dev/stdout is /proc/self/fd/1, which may be a
    // pipe that has no path).
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode))) {
        // A pipe or a terminal (/dev/stdout, /dev/null) is written straight through: there is no file
        // to replace, and replacing the node would break what reads from it. A FIFO's open would wait
        // for a reader for ever; without one, its reader is waited for when the first bytes are ready.
        if (S_ISFIFO(existing.st_mode)) {
            m_descriptor = openFifoWithoutWaiting(target);
            if (m_descriptor < 0 && errno == ENXIO)
                m_fifo = target;
        } else {
            m_descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        }
        if (m_descriptor < 0 && m_fifo.empty()) {
            fail(errno);
            return false;
        }
        m_straight = true;
        m_ownsDescriptor = true;
        return true;
    }
    if (exists && !S_ISREG(existing.st_mode))
        return refuse(fileKind(existing.st_mode));
    m_target = followLinks(target);
    if (m_target.empty()) {
        fail(ELOOP);
        return false;
    }
    struct stat followed {};
    if (exists && (stat(m_target.c_str(), &followed) != 0 || followed.st_dev != existing.st_dev ||
                   followed.st_ino != existing.st_ino)) {
        fail(ENOENT); // a link whose text names no path (a deleted file's)
        return false;
    }

    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(getpid()));
    for (int attempt = 0; attempt < 100 && m_descriptor < 0; ++attempt) {
        const std::string path = (folder / temporaryName(m_target, random)).string();
        // 0666 less the umask, as any new file; an existing output's own mode is set below.
        m_descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_descriptor >= 0) {
            m_temporary = path;
            m_slot = registerTemporary(path);
        } else if (errno != EEXIST) {
            fail(errno);
            return false;
        }
    }
    if (m_descriptor < 0) {
        fail(EEXIST);
        return false;
    }
    m_replaces = exists;
    if (exists) {
        // The new file takes the place of the old one with its mode, and its owner when we may give it.
        fchmod(m_descriptor, existing.st_mode & 07777);
        if (geteuid() == 0 && fchown(m_descriptor, existing.st_uid, existing.st_gid) == 0)
            fchmod(m_descriptor, existing.st_mode & 07777); // chown clears set-user-ID bits
    }
    return true;
}

// Tries the FIFO every few milliseconds until a reader opens it or readerWait has passed.
bool SafeWrite::waitForReader() {
    const auto giveUp = std::chrono::steady_clock::now() + m_readerWait;
    for (;;) {
        m_descriptor = openFifoWithoutWaiting(m_fifo);
        if (m_descriptor >= 0) {
            m_fifo.clear();
            return true;
        }
        if (errno != ENXIO) {
            fail(errno);
            return false;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            m_failed = true;
            m_reason = FailureCode::PipeWithoutReader;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SafeWrite::write(std::string_view bytes) {
    if (m_failed)
        return false;
    if (m_descriptor < 0 && (m_fifo.empty() || !waitForReader()))
        return false;
    std::optional<PipeSignalBlock> pipeSignal;
    if (m_straight)
        pipeSignal.emplace();
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(written < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        m_written += static_cast<std::size_t>(written);
    }
    // Renaming a new file over an existing one makes ext4 allocate and start writing all of the new
    // file's blocks in that call (so that a crash cannot leave the name with an empty file): 10 to 20 ms
    // of a 50 MB output, after the conversion. Started as the pieces come, that work overlaps the
    // conversion. A new name costs nothing at the rename and is left to the system's own writeback.
    constexpr std::size_t writeBackPiece = std::size_t(8) << 20;
    if (m_replaces && m_written - m_writtenBack >= writeBackPiece) {
        sync_file_range(m_descriptor,
                        static_cast<off_t>(m_writtenBack),
                        static_cast<off_t>(m_written - m_writtenBack),
                        SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
    return true;
}

bool SafeWrite::commit() {
    // Nothing written yet to a FIFO: its reader still waits for the end of what it reads.
    if (m_descriptor < 0 && !m_fifo.empty() && !m_failed && !waitForReader()) {
        m_fifo.clear();
        m_straight = false;
        return false;
    }
    if (m_descriptor < 0)
        return false;
    if (m_ownsDescriptor && close(m_descriptor) != 0)
        fail(errno);
    m_descriptor = -1;
    if (m_straight) {
        m_straight = false;
        return !m_failed;
    }
    if (!m_failed && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno);
    if (!m_failed) {
        unregisterTemporary(m_slot);
        m_slot = -1;
        m_temporary.clear();
        return true;
    }
    discard();
    return false;
}

void SafeWrite::discard() {
    if (m_descriptor >= 0 && m_ownsDescriptor)
        close(m_descriptor);
    m_descriptor = -1;
    m_straight = false;
    m_ownsDescriptor = true;
    m_fifo.clear();
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        unregisterTemporary(m_slot);
        m_slot = -1;
        m_temporary.clear();
    }
}

bool writeWholeFile(const std::filesystem::path& target, std::string_view bytes, FailureReason* reason) {
    SafeWrite file;
    const bool written = file.open(target) && file.write(bytes) && file.commit();
    if (!written && reason)
        *reason = file.reason();
    return written;
}

} // namespace ostrelo
