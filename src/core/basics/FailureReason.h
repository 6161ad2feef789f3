// SPDX-License-Identifier: Apache-2.0
// Why something failed, as a code: what a path names when it is not a regular file, why a conversion
// could not finish, why the input could not be read or a file not be written. The code travels from
// where the failure happens to where it is shown (the command line's message, the window's box, a
// batch's report) and only there becomes words (reasonText in localisation/Messages.h), in the
// language chosen at that moment: the conversion's thread never reads the translation table for it.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace ostrelo {

enum class FailureCode : std::uint8_t {
    None,
    // What a path names when it is not a regular file.
    Folder,
    Device,
    BlockDevice,
    Socket,
    Pipe,
    PipeWithoutWriter,
    NotRegular,
    // Why a conversion could not finish.
    NotEnoughMemory,
    InputChanged,
    // Why a file could not be written, for the errors a user can mend: a full disk, a read-only
    // folder, a pipe.
    PipeWithoutReader,
    PipeClosed,
    DiskFull,
    QuotaExceeded,
    ReadOnly,
    NoPermission,
    NoSuchFolder,
    PathNotFolder,
    FileTooLarge,
    InputOutputError,
    NameTooLong,
    TooManyLinks,
    // Why the input could not be opened or read (beside the folder, path and link reasons above).
    NoSuchFile,
    NoReadPermission,
    TooManyOpenFiles,
    // An error number without words of our own: the system's words for it (FailureReason::error).
    SystemError,
    // What a step threw that is none of the above: the exception's own words (FailureReason::text).
    Unexpected,
};

// Every code with words of its own in the translation table, in the order above.
inline constexpr std::array<FailureCode, 24> worded = {FailureCode::Folder,
                                                       FailureCode::Device,
                                                       FailureCode::BlockDevice,
                                                       FailureCode::Socket,
                                                       FailureCode::Pipe,
                                                       FailureCode::PipeWithoutWriter,
                                                       FailureCode::NotRegular,
                                                       FailureCode::NotEnoughMemory,
                                                       FailureCode::InputChanged,
                                                       FailureCode::PipeWithoutReader,
                                                       FailureCode::PipeClosed,
                                                       FailureCode::DiskFull,
                                                       FailureCode::QuotaExceeded,
                                                       FailureCode::ReadOnly,
                                                       FailureCode::NoPermission,
                                                       FailureCode::NoSuchFolder,
                                                       FailureCode::PathNotFolder,
                                                       FailureCode::FileTooLarge,
                                                       FailureCode::InputOutputError,
                                                       FailureCode::NameTooLong,
                                                       FailureCode::TooManyLinks,
                                                       FailureCode::NoSuchFile,
                                                       FailureCode::NoReadPermission,
                                                       FailureCode::TooManyOpenFiles};

// A code, with the error number of a SystemError or the words of an Unexpected exception. None (the
// default) is no known reason: the failure is then shown without one.
class FailureReason {
  public:
    FailureReason() = default;
    // A code is a reason: `return FailureCode::Folder;`.
    FailureReason(FailureCode code) : m_code(code) {}

    // The system's words for `error`; no reason for 0.
    static FailureReason system(int error) {
        FailureReason reason(error == 0 ? FailureCode::None : FailureCode::SystemError);
        reason.m_error = error;
        return reason;
    }
    // An exception's own words.
    static FailureReason unexpected(std::string text) {
        FailureReason reason(FailureCode::Unexpected);
        reason.m_text = std::move(text);
        return reason;
    }

    FailureCode code() const { return m_code; }
    int error() const { return m_error; }
    const std::string& text() const { return m_text; }
    explicit operator bool() const { return m_code != FailureCode::None; }
    bool operator==(const FailureReason&) const = default;

  private:
    FailureCode m_code = FailureCode::None;
    int m_error = 0;
    std::string m_text;
};

// Why a file could not be made or written, for an error number the system gave: a code of our own where
// the user can mend it, else the system's words.
inline FailureReason writeFailure(int error) {
    switch (error) {
    case ENOSPC:
        return FailureCode::DiskFull;
    case EDQUOT:
        return FailureCode::QuotaExceeded;
    case EROFS:
        return FailureCode::ReadOnly;
    case EACCES:
    case EPERM:
        return FailureCode::NoPermission;
    case ENOENT:
        return FailureCode::NoSuchFolder;
    case ENOTDIR:
        return FailureCode::PathNotFolder;
    case EFBIG:
        return FailureCode::FileTooLarge;
    case EPIPE:
        return FailureCode::PipeClosed;
    case EIO:
        return FailureCode::InputOutputError;
    case ENAMETOOLONG:
        return FailureCode::NameTooLong;
    case ELOOP:
        return FailureCode::TooManyLinks;
    default:
        return FailureReason::system(error);
    }
}

// Why the input could not be opened, mapped or read, for an error number the system gave: as
// writeFailure, in the words of reading.
inline FailureReason readFailure(int error) {
    switch (error) {
    case ENOENT:
        return FailureCode::NoSuchFile;
    case EACCES:
    case EPERM:
        return FailureCode::NoReadPermission;
    case EISDIR:
        return FailureCode::Folder;
    case ENOTDIR:
        return FailureCode::PathNotFolder;
    case EIO:
        return FailureCode::InputOutputError;
    case ENAMETOOLONG:
        return FailureCode::NameTooLong;
    case ELOOP:
        return FailureCode::TooManyLinks;
    case ENOMEM:
        return FailureCode::NotEnoughMemory;
    case EMFILE:
    case ENFILE:
        return FailureCode::TooManyOpenFiles;
    default:
        return FailureReason::system(error);
    }
}

// What a step throws when its input changed (was cut, grown or saved over) while it was read; the
// step then fails with FailureCode::InputChanged.
class InputChangedError : public std::exception {
  public:
    const char* what() const noexcept override { return "the input changed during the conversion"; }
};

} // namespace ostrelo
