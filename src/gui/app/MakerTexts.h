// SPDX-License-Identifier: Apache-2.0
// Who makes Ostrelo, as the information dialog shows it: every text naming the maker lives here.
// The web address is message 14 of the catalogue, since the web button opens what the catalogue says.
#pragma once

#include <QString>

namespace ostrelo::maker {

// "Garantiert ein Original ... Programm" around the maker's name.
inline const QString productName = QStringLiteral("Garantiert ein Original Halvern Programm");
// The start year replaces XXXX.
inline const QString yearLine = QStringLiteral("© XXXX Halvern");
inline const QString producer = QStringLiteral("Hergestellt von Halvern, info@ostrelo.example.org");
inline const QString quality = QStringLiteral("Sorgfältig geprüfte Werkzeuge für CAD-Anwender.");
inline const QString history = QStringLiteral("Aus der Arbeit mit echten Zeichnungen entstanden.");
inline const QString webSite =
    QStringLiteral("Neuigkeiten zu Ostrelo finden Sie auf unserer Webseite.\n\nDort stellen wir auch unsere "
                   "anderen Programme vor.");
// The licence the program is given under (LICENSE at the top of the source).
inline const QString licence = QStringLiteral("Freie Software unter der Apache-Lizenz 2.0.");
inline const QString webButton = QStringLiteral("ostrelo.example.org");

} // namespace ostrelo::maker
