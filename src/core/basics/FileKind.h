// SPDX-License-Identifier: Apache-2.0
// What a path names when it is not a regular file, in the words of a refusal, why a conversion could
// not finish, and why a file could not be written. The words are the German source texts of the
// translation table; the runner and the command line report them in the user's language.
#pragma once

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace ostrelo {

namespace filekind {
inline constexpr std::string_view Folder = "ist ein Ordner";
inline constexpr std::string_view Device = "ist ein Gerät";
inline constexpr std::string_view BlockDevice = "ist ein Blockgerät";
inline constexpr std::string_view Socket = "ist ein Socket";
inline constexpr std::string_view Pipe = "ist eine Pipe";
inline constexpr std::string_view PipeWithoutWriter = "ist eine Pipe ohne Schreiber";
inline constexpr std::string_view NotRegular = "ist keine gewöhnliche Datei";
inline constexpr std::string_view NotEnoughMemory = "nicht genug Arbeitsspeicher";
inline constexpr std::string_view InputChanged =
    "die Eingabedatei hat sich während der Konvertierung geändert";
// Why writing failed, for the errors a user can mend: a full disk, a read-only folder, a pipe.
inline constexpr std::string_view PipeWithoutReader = "ist eine Pipe ohne Leser";
inline constexpr std::string_view PipeClosed = "die Pipe hat keinen Leser mehr";
inline constexpr std::string_view DiskFull = "kein Platz mehr auf dem Datenträger";
inline constexpr std::string_view QuotaExceeded = "Speicherkontingent überschritten";
inline constexpr std::string_view ReadOnly = "der Ordner liegt auf einem schreibgeschützten Dateisystem";
inline constexpr std::string_view NoPermission = "keine Schreibberechtigung";
inline constexpr std::string_view NoSuchFolder = "der Ordner existiert nicht";
inline constexpr std::string_view PathNotFolder = "ein Teil des Pfades ist kein Ordner";
inline constexpr std::string_view FileTooLarge = "die Datei überschreitet die erlaubte Dateigröße";
inline constexpr std::string_view InputOutputError = "Ein-/Ausgabefehler";
inline constexpr std::string_view NameTooLong = "der Name ist zu lang";
inline constexpr std::string_view TooManyLinks = "zu viele symbolische Verknüpfungen";

// Every reason above: the texts that are looked up in the table (a reason the system gave is not).
inline constexpr std::array<std::string_view, 21> all = {Folder,
                                                         Device,
                                                         BlockDevice,
                                                         Socket,
                                                         Pipe,
                                                         PipeWithoutWriter,
                                                         NotRegular,
                                                         NotEnoughMemory,
                                                         InputChanged,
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
                                                         TooManyLinks};
} // namespace filekind

// Why a file could not be made or written, for an error number the system gave: one of the reasons
// above where the user can mend it, else the system's own text (which is not translated).
inline std::string writeErrorReason(int error) {
    switch (error) {
    case ENOSPC:
        return std::string(filekind::DiskFull);
    case EDQUOT:
        return std::string(filekind::QuotaExceeded);
    case EROFS:
        return std::string(filekind::ReadOnly);
    case EACCES:
    case EPERM:
        return std::string(filekind::NoPermission);
    case ENOENT:
        return std::string(filekind::NoSuchFolder);
    case ENOTDIR:
        return std::string(filekind::PathNotFolder);
    case EFBIG:
        return std::string(filekind::FileTooLarge);
    case EPIPE:
        return std::string(filekind::PipeClosed);
    case EIO:
        return std::string(filekind::InputOutputError);
    case ENAMETOOLONG:
        return std::string(filekind::NameTooLong);
    case ELOOP:
        return std::string(filekind::TooManyLinks);
    case 0:
        return {};
    default:
        return std::strerror(error);
    }
}

inline const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return filekind::Folder.data();
    if (S_ISCHR(mode))
        return filekind::Device.data();
    if (S_ISBLK(mode))
        return filekind::BlockDevice.data();
    if (S_ISSOCK(mode))
        return filekind::Socket.data();
    if (S_ISFIFO(mode))
        return filekind::Pipe.data();
    return filekind::NotRegular.data();
}

} // namespace ostrelo
