// SPDX-License-Identifier: Apache-2.0
// Qt's own texts (file dialogs, Yes/No/Cancel, the overwrite question) in the chosen language.
#pragma once

#include <QString>
#include <QTranslator>

namespace ostrelo {

// The Qt locale name of an interface language: 0 German "de" to 6 Portuguese (Brazilian) "pt_BR";
// empty for the columns that have no language yet.
QString qtLanguageName(int language);

// Installs Qt's translations (qtbase_*.qm from Qt's translations folder, Debian's
// qt6-translations-l10n) for one language while it lives. Where they are not installed, or for
// English, Qt's texts stay English.
class QtTranslations {
  public:
    QtTranslations() = default;
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Replaces the translations in force; true when Qt now speaks `language`.
    bool install(int language);

  private:
    void remove();

    QTranslator m_translator;
    bool m_installed = false;
};

} // namespace ostrelo
