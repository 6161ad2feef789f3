// SPDX-License-Identifier: Apache-2.0
// Writing a file whole or not at all: conversion outputs, translate.dat and options.dat.
#pragma once

#include "basics/FailureReason.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrelo {

// A temporary file in the target's folder, renamed over the target only when every byte was written.
// The bytes are not forced to the disk with fsync: measured on this project's 2-core build machine,
// that took 2.3 s of a 100 MB conversion's 3 s, and the rename still replaces the target only once
// every byte was written without error.
//
// A symbolic link is followed: the file it points to is replaced, the link stays. A replaced file keeps
// its mode (and its owner, for root). A pipe or character device (/dev/stdout, a FIFO, /dev/null), and
// "-" for standard output, are written straight through, never replaced; a folder, socket or block
// device is refused. A FIFO without a reader is opened without blocking: the first bytes wait for a
// reader for readerWait at most, then fail ("ist eine Pipe ohne Leser"); a pipe whose reader has gone
// fails the write ("die Pipe hat keinen Leser mehr") instead of ending the program with SIGPIPE.
// While the temporary file exists, every signal that would end the program and can be caught removes
// it first (terminatingSignals); SIGXFSZ (a file-size limit, ulimit -f) fails the write instead, as a
// full disk does. SIGKILL cannot be caught and leaves it (.NAME.ostrelo-XXXXXX beside the target).
class SafeWrite {
  public:
    SafeWrite() = default;
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;
    ~SafeWrite(); // what was not committed is removed

    // Makes ready to write `target`; false (with reason()) when it cannot be written.
    bool open(const std::filesystem::path& target);
    // Writes the bytes (in as many calls as the caller likes); false on a write error.
    bool write(std::string_view bytes);
    // Puts the written bytes in the target's place; false on any error, the target then untouched.
    bool commit();
    // Removes what was written; the target is untouched.
    void discard();
    // Why the last open, write or commit failed; no reason (None) when none is known.
    const FailureReason& reason() const { return m_reason; }
    // Whether open refused the target for what it is (a folder, a socket, a block device).
    bool refused() const { return m_refused; }
    // How long the first bytes for a FIFO wait for a reader (10 s unless set before open).
    void setReaderWait(std::chrono::milliseconds wait) { m_readerWait = wait; }

  private:
    void fail(int error);
    bool refuse(FailureReason reason);
    bool waitForReader();

    std::filesystem::path m_target; // the file to replace, its links followed
    std::filesystem::path m_temporary;
    std::filesystem::path m_fifo; // a FIFO that had no reader when it was opened, until one comes
    std::chrono::milliseconds m_readerWait{10000};
    int m_descriptor = -1;
    int m_slot = -1;         // where the temporary file is registered for the signal handler
    bool m_straight = false; // written straight into the target (a pipe, a device, standard output)
    bool m_replaces = false; // the temporary file is to be renamed over an existing file
    std::size_t m_written = 0;
    std::size_t m_writtenBack = 0; // the bytes before this are being written to the disk
    bool m_ownsDescriptor = true;
    bool m_failed = false;
    bool m_refused = false;
    FailureReason m_reason;
};

// The signals whose default action ends the program and that can be caught: while a temporary file
// exists they remove it before the program ends (SIGXFSZ fails the write instead, see SafeWrite).
extern const std::array<int, 14> terminatingSignals;

// open, write and commit in one call; `reason` (when given) says why it failed.
bool writeWholeFile(const std::filesystem::path& target,
                    std::string_view bytes,
                    FailureReason* reason = nullptr);

} // namespace ostrelo
