// SPDX-License-Identifier: Apache-2.0
// The folders the file dialogs open in, kept across runs in settings.ini beside options.dat.
#pragma once

#include <QString>

#include <filesystem>

namespace ostrelo {

// Where the conversions' dialogs start. The open dialog starts in the folder of the last input; the
// save dialog in the folder of this input, unless the last output went elsewhere for an input from
// this same folder: then there again (drawings from one folder converted into another).
class RecentFolders {
  public:
    // `progpath` as for the options: the fallback data folder. Reads what an earlier run kept.
    explicit RecentFolders(const std::filesystem::path& progpath);

    QString openFolder() const { return m_open; }
    QString saveFolder(const QString& inputFile) const;

    // Kept at once, so that a run that ends badly keeps them too.
    void opened(const QString& inputFile);
    void saved(const QString& inputFile, const QString& outputFile);

    // settings.ini in the data folder; the folders stand in its [Folders] section.
    static std::filesystem::path settingsFile(const std::filesystem::path& progpath);

  private:
    void store() const;

    std::filesystem::path m_progpath;
    QString m_open;
    QString m_save;
    QString m_savedFrom;
};

} // namespace ostrelo
