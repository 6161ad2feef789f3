// SPDX-License-Identifier: Apache-2.0
// Translate and Msg for Qt texts.
#include "QtText.h"

#include "localisation/Messages.h"
#include "localisation/translateunit.h"

namespace ostrelo {

QString translateText(const QString& text) {
    return toQString(Translate(toU16(text)));
}

QString withoutMnemonics(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The mark goes; the character after it stays, a second "&" included.
        if (caption[i] == u'&' && ++i == caption.size())
            break;
        text += caption[i];
    }
    return text;
}

QString messageText(int number) {
    std::u16string text;
    Msg(number, text);
    return toQString(text);
}

} // namespace ostrelo
