// SPDX-License-Identifier: Apache-2.0
// TranslateComponents: puts the texts of all windows into the current language, at start and again
// whenever the language is chosen.
#pragma once

#include <QList>

class QObject;

namespace ostrelo {

// An object with this property set to true keeps its texts: they belong to no language (the year line
// of the information dialog, whose year would otherwise make a new table row every year).
inline constexpr char keepTextsProperty[] = "ostreloKeepTexts";

// Walks breadth-first along ownership, starting with the windows the application owns (`forms`, in the
// order they were created), and passes every caption, hint, filter, header text and help line through
// the translation table. The order of the walk is the order in which new texts enter the table. Each
// text's design (German) is kept on its object the first time the walk meets it, so that a later walk
// translates from the design again; with German (language 0) the design comes back and nothing is
// looked up. Texts the program sets at run time belong on objects with keepTextsProperty.
void TranslateComponents(const QList<QObject*>& forms);

// The same walk from one object: its own caption first when it is a window.
void TranslateComponents(QObject* root);

} // namespace ostrelo
