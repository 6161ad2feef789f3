// Translate and Msg for Qt texts.
#include "QtText.h"

#include "localisation/Messages.h"
#include "localisation/translateunit.h"

namespace ostrelo {

QString translateText(const QString& text) {
    return toQString(Translate(toU16(text)));
}

QString messageText(int number) {
    std::u16string text;
    Msg(number, text);
    return toQString(text);
}

} // namespace ostrelo
