// SPDX-License-Identifier: Apache-2.0
// The message catalogue's texts and their lookup through the translation table.
#include "Messages.h"

#include "basics/FailureReason.h"

#include "localisation/Options.h"
#include "localisation/TextEncoding.h"
#include "localisation/translateunit.h"

#include <algorithm>
#include <cstring>

namespace ostrelo {

namespace {
// Holds the German source texts and turns a message number into text in the chosen language. The
// German text itself is what Translate is given, so a reworded message is looked up as a different
// text. startMessages has to run first: it sets up the translation, passes each message through
// Translate once and then sets the stored language. After that, Msg and messageUtf8 fetch single
// messages, and fillPlaceholders puts the caller's values into them.
constexpr std::u16string_view fileNotOpened = u"Folgende DXF Datei konnte nicht geöffnet werden:";
}

// 1 to 16 come first and keep their numbers, so the first rows of a fresh table stay in their order;
// 17 onwards came later and follow them. %1, %2, ... stand for what the caller fills in.
const std::array<std::u16string_view, messageCount + 1> Messages = {
    u"",
    u"Bitte schließen Sie das Program und starten Sie es neu.",
    u"Übersetzen",
    u"",
    u"",
    u"",
    fileNotOpened,
    u"Beginne Konvertierung... Bitte warten...",
    u"Abgebrochen...",
    u"Konvertierung beendet:",
    u"Folgende DXF Datei konnte nicht angelegt werden:",
    fileNotOpened,
    u"",
    u"",
    u"https://ostrelo.example.org",
    u"Es konnte keine Polyline gefunden werden. Wenn es noch einzelen Linien sind führen Sie bitte "
    u"zunächst die Konvertierung in Polylinien aus.",
    u"Keine Polylines",
    u"Eingabedatei und Ausgabedatei sind dieselbe Datei:",
    u"Die Übersetzungsdatei war beschädigt; nur ihre vollständigen Zeilen wurden gelesen, und wo möglich "
    u"wurde sie daraus wiederhergestellt. Die beschädigte Fassung liegt unter:",
    u"Diese Datei ist keine lesbare Text-DXF Datei:",
    u"Die Übersetzungen konnten nicht gespeichert werden:",
    u"Weitersuchen?",
    u"Suchen",
    u"Ostrelo braucht eine Anzeige für sein Fenster. Ohne Anzeige konvertiert es von der Kommandozeile: "
    u"ostrelo convert1|convert2|convert3 EINGABE AUSGABE [Zahlen]",
    u"Es konnte keine Linie (LINE) gefunden werden; es gibt nichts in Polylinien umzuwandeln.",
    u"Keine Linien",
    u"Soll die Zeile „%1“ aus der Übersetzungstabelle gelöscht werden?",
    u"Zeile löschen",
    u"Wie soll diese Datei konvertiert werden?",
    // The numbers' separators, read from this number's translation.
    u"1.234,5",
    u"%1 Polylinien, %2 Bögen, %3 → %4 Scheitelpunkte (%5 %), %6 s",
    u"%1 Linien zu %2 Polylinien verkettet, %3 s",
    u"%1 Polylinien, %2 davon an andere angehängt, %3 s",
    u"Toleranz %1 %2",
    u"Zoll",
    u"Fuß",
    u"Meilen",
    u"Mikrozoll",
    u"Mil",
    u"Yard",
    u"AE",
    u"Lichtjahre",
    u"US-Fuß",
    u"US-Zoll",
    u"US-Yard",
    u"US-Meilen",
    u"Eine Konvertierung läuft noch. Soll sie abgebrochen und Ostrelo beendet werden?",
    u"Folgende SVG Datei konnte nicht angelegt werden:",
    u"Übersprungen, die Ausgabe ist neuer als die Eingabe und mit denselben Einstellungen gemacht:",
    u"Stapel beendet: %1 konvertiert, %2 ohne Fund, %3 fehlgeschlagen, %4 übersprungen, %5 s",
    u"Diese Ausgabedatei würde schon aus einer anderen Eingabe gemacht; diese wird nicht konvertiert:",
    u"%1 von %2 Dateien, %3 von %4 MB",
    u"Folgende CSV Datei konnte nicht angelegt werden:",
    u"Ihre eigene Übersetzungsdatei war beschädigt; es gelten wieder die mitgelieferten Übersetzungen. Die "
    u"beschädigte Fassung liegt unter:",
    u"%1 Polylinien, %2 Bögen, %3 gerade Abschnitte, %4 → %5 Scheitelpunkte (%6 %), %7 s",
    u"%1 Polylinien, %2 davon an andere angehängt, %3 mit weniger als zwei Scheitelpunkten weggelassen, %4 s",
    u"%1 Kurven durch %2 Bögen und %3 Linien ersetzt",
    u"%1 Kurven belassen (%2 nicht in der Ebene, %3 ungültig, %4 ohne Beweis)",
    u"tangentenstetig %1 statt %2 Segmente",
    u"Es konnte keine Linie (LINE), kein Bogen (ARC) und keine ebene Polylinie gefunden werden; es gibt "
    u"nichts zu Umrissen zu verbinden.",
    u"Keine Umrissteile",
    u"%1 Teile zu %2 Umrissen (%3 geschlossen), %4 Doppelte entfernt, %5 Verzweigungen, %6 offene Enden, "
    u"%7 s",
    u"Offenes Ende bei x = %1, y = %2",
};

// A number outside 1 to messageCount leaves text as the caller had it; index 0 is only a filler
// that lets numbers serve as indexes.
void Msg(int number, std::u16string& text) {
    if (number < 1 || number > messageCount)
        return;
    text = Translate(Messages[static_cast<std::size_t>(number)]);
}

// Works in one pass and never rescans what it inserted, so a value that itself contains %2 stays
// as it is. With the values 0,5 and Zoll, "Toleranz %1 %2" becomes "Toleranz 0,5 Zoll".
std::u16string fillPlaceholders(std::u16string_view text, std::initializer_list<std::u16string_view> values) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only one digit counts, so %12 is %1 followed by a 2. A percent sign before anything
        // else, as the last one in "(%5 %)", is copied.
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - u'1');
            // A placeholder without a value, such as %3 when two were given, stays visible in the
            // result.
            if (index < values.size()) {
                result += *(values.begin() + index);
                // Skips the digit; the loop's own step then moves past it.
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Translate is called for its effect on the table and the result is dropped. Counting upwards
// gives a fresh table its row order.
void RegisterMessages() {
    for (int number = 1; number <= messageCount; ++number)
        Translate(Messages[static_cast<std::size_t>(number)]);
}

void startMessages(const std::filesystem::path& progpath, Reporter& reporter) {
    initProgramTranslation(progpath, reporter);
    // The messages enter a fresh table with English chosen, whatever the stored language.
    language = 1;
    RegisterMessages();
    // Must come after RegisterMessages, since it replaces the language set for registering.
    language = LoadOptions(progpath);
}

// An out-of-range number gives an empty string, since Msg then leaves the new text untouched.
std::string messageUtf8(int number) {
    std::u16string text;
    Msg(number, text);
    return toUtf8(text);
}

std::u16string_view reasonSource(FailureCode code) {
    switch (code) {
    case FailureCode::Folder:
        return u"ist ein Ordner";
    case FailureCode::Device:
        return u"ist ein Gerät";
    case FailureCode::BlockDevice:
        return u"ist ein Blockgerät";
    case FailureCode::Socket:
        return u"ist ein Socket";
    case FailureCode::Pipe:
        return u"ist eine Pipe";
    case FailureCode::PipeWithoutWriter:
        return u"ist eine Pipe ohne Schreiber";
    case FailureCode::NotRegular:
        return u"ist keine gewöhnliche Datei";
    case FailureCode::NotEnoughMemory:
        return u"nicht genug Arbeitsspeicher";
    case FailureCode::InputChanged:
        return u"die Eingabedatei hat sich während der Konvertierung geändert";
    case FailureCode::PipeWithoutReader:
        return u"ist eine Pipe ohne Leser";
    case FailureCode::PipeClosed:
        return u"die Pipe hat keinen Leser mehr";
    case FailureCode::DiskFull:
        return u"kein Platz mehr auf dem Datenträger";
    case FailureCode::QuotaExceeded:
        return u"Speicherkontingent überschritten";
    case FailureCode::ReadOnly:
        return u"der Ordner liegt auf einem schreibgeschützten Dateisystem";
    case FailureCode::NoPermission:
        return u"keine Schreibberechtigung";
    case FailureCode::NoSuchFolder:
        return u"der Ordner existiert nicht";
    case FailureCode::PathNotFolder:
        return u"ein Teil des Pfades ist kein Ordner";
    case FailureCode::FileTooLarge:
        return u"die Datei überschreitet die erlaubte Dateigröße";
    case FailureCode::InputOutputError:
        return u"Ein-/Ausgabefehler";
    case FailureCode::NameTooLong:
        return u"der Name ist zu lang";
    case FailureCode::TooManyLinks:
        return u"zu viele symbolische Verknüpfungen";
    case FailureCode::NoSuchFile:
        return u"die Datei existiert nicht";
    case FailureCode::NoReadPermission:
        return u"keine Leseberechtigung";
    case FailureCode::TooManyOpenFiles:
        return u"zu viele offene Dateien";
    case FailureCode::None:
    case FailureCode::SystemError:
    case FailureCode::Unexpected:
        break;
    }
    return {};
}

std::string reasonText(const FailureReason& reason) {
    switch (reason.code()) {
    case FailureCode::None:
        return {};
    case FailureCode::SystemError:
        return std::strerror(reason.error());
    case FailureCode::Unexpected:
        return reason.text();
    default:
        return toUtf8(Translate(reasonSource(reason.code())));
    }
}

} // namespace ostrelo
