// SPDX-License-Identifier: Apache-2.0
// Loads qtbase's translations for the interface language.
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>

namespace ostrelo {

// Maps a column number to a locale name and keeps at most one loaded translator registered with
// the application. install() first takes out the previous one through remove(), then loads and
// registers the new one; the destructor calls remove() as well. m_installed records whether there
// is anything to take out, so repeated calls do no harm.
QString qtLanguageName(int language) {
    // The columns of the translation table, in order.
    static const QStringList names{QStringLiteral("de"),
                                   QStringLiteral("en"),
                                   QStringLiteral("fr"),
                                   QStringLiteral("nl"),
                                   QStringLiteral("it"),
                                   QStringLiteral("es"),
                                   QStringLiteral("pt_BR")};
    return language >= 0 && language < names.size() ? names[language] : QString();
}

QtTranslations::~QtTranslations() {
    remove();
}

void QtTranslations::remove() {
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
    m_installed = false;
}

bool QtTranslations::install(int language) {
    remove();
    const QString name = qtLanguageName(language);
    // English needs no file and counts as success with nothing installed; a number outside 0 to 6
    // has an empty name and gives false. Either way the former translator is already out.
    if (name.isEmpty() || name == QStringLiteral("en"))
        return name == QStringLiteral("en");
    if (!m_translator.load(QStringLiteral("qtbase_") + name,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    m_installed = QCoreApplication::installTranslator(&m_translator);
    return m_installed;
}

} // namespace ostrelo
