// SPDX-License-Identifier: Apache-2.0
// The bridge between Qt's texts and the translation table's UTF-16 texts.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace ostrelo {

inline QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string toU16(const QString& text) {
    return text.toStdU16String();
}

// Translate for Qt texts: the text in the current language, outer spaces kept.
QString translateText(const QString& text);

// A caption as it reads, without the marks of its mnemonic: "&" goes, "&&" stands for "&".
QString withoutMnemonics(const QString& caption);

// Msg for Qt texts: message `number` in the current language; an unknown number gives an empty text.
QString messageText(int number);

} // namespace ostrelo
