// SPDX-License-Identifier: Apache-2.0
// The message catalogue: the numbered German source texts of every message box, and Msg to look them up.
#pragma once

#include "basics/FailureReason.h"
#include "basics/Reporter.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ostrelo {

// The highest message number; Messages[0] is not a message.
inline constexpr int messageCount = 62;

// Numbered from 1; reserved numbers (3, 4, 5, 12, 13) hold an empty text, which the lookup returns
// unchanged without adding a row. 11 is the same text as 6, so both share one row of the table.
extern const std::array<std::u16string_view, messageCount + 1> Messages;

// Sets `text` to message `number` in the current language; any other number leaves `text` as it was.
void Msg(int number, std::u16string& text);

// `text` with %1 to %9 replaced by the given values (%1 by values[0]); a placeholder without a value and
// any other % stay as they are. Each placeholder is replaced once, so a value holding "%2" stays as it is.
std::u16string fillPlaceholders(std::u16string_view text, std::initializer_list<std::u16string_view> values);

// Looks up every message in number order, so that a fresh table gets their rows in that order.
void RegisterMessages();

// The messages at a start without the window: the translation table found from the program's folder
// (initProgramTranslation), every message registered with English chosen, then the stored language.
void startMessages(const std::filesystem::path& progpath, Reporter& reporter);

// Message `number` in the current language, as UTF-8.
std::string messageUtf8(int number);

// The German source words of a reason's code, the key of its row in the translation table; empty for
// the codes without words of their own (None, SystemError, Unexpected).
std::u16string_view reasonSource(FailureCode code);

// A failure's reason in the current language, as UTF-8, made where it is shown: a code with words of
// its own is looked up in the table; an error number without them gives the system's words, an
// exception its own; no reason gives the empty text.
std::string reasonText(const FailureReason& reason);

} // namespace ostrelo
