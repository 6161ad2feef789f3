// SPDX-License-Identifier: Apache-2.0
// What a path names when it is not a regular file, in the words of a refusal, and why a conversion
// could not finish. The words are the German source texts of the translation table; the runner
// reports them in the user's language.
#pragma once

#include <array>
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

// Every reason above: the texts that are looked up in the table (a reason the system gave is not).
inline constexpr std::array<std::string_view, 9> all = {
    Folder, Device, BlockDevice, Socket, Pipe, PipeWithoutWriter, NotRegular, NotEnoughMemory, InputChanged};
} // namespace filekind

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
