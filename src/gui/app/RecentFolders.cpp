// SPDX-License-Identifier: Apache-2.0
// RecentFolders: three folder names in an INI file, read at start and written on every change.
#include "RecentFolders.h"

#include "localisation/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace ostrelo {

namespace {

// Reduces input and output files to their folders and holds three of these as strings, read once
// by the constructor. opened() and saved() change the strings and pass through store(), which
// writes all three, while saveFolder() only compares. It compares them as text, so both sides have
// to come from folderOf().
QString folderOf(const QString& file) {
    return QFileInfo(file).absolutePath();
}

// The path's bytes are in the file system's encoding, which decodeName() turns into the QString
// that QSettings takes.
QString iniPath(const std::filesystem::path& file) {
    return QFile::decodeName(QByteArray::fromStdString(file.string()));
}

const QString openKey = QStringLiteral("Folders/Open");
const QString saveKey = QStringLiteral("Folders/Save");
const QString savedFromKey = QStringLiteral("Folders/SavedFrom");

} // namespace

std::filesystem::path RecentFolders::settingsFile(const std::filesystem::path& progpath) {
    return GetProgramDir(false, progpath) / "settings.ini";
}

RecentFolders::RecentFolders(const std::filesystem::path& progpath) : m_progpath(progpath) {
    const QSettings settings(iniPath(settingsFile(progpath)), QSettings::IniFormat);
    // A missing key or file gives an empty string, which saveFolder() takes as no folder
    // remembered.
    m_open = settings.value(openKey).toString();
    m_save = settings.value(saveKey).toString();
    m_savedFrom = settings.value(savedFromKey).toString();
}

QString RecentFolders::saveFolder(const QString& inputFile) const {
    const QString inputFolder = folderOf(inputFile);
    // After saved("/a/x", "/b/y"), an input "/a/z" gives "/b" and an input "/c/z" gives "/c". Once
    // "/b" is gone from the disk, "/a/z" gives "/a".
    if (!m_save.isEmpty() && m_savedFrom == inputFolder && QDir(m_save).exists())
        return m_save;
    return inputFolder;
}

void RecentFolders::opened(const QString& inputFile) {
    m_open = folderOf(inputFile);
    store();
}

void RecentFolders::saved(const QString& inputFile, const QString& outputFile) {
    m_savedFrom = folderOf(inputFile);
    m_save = folderOf(outputFile);
    store();
}

void RecentFolders::store() const {
    // The data folder is made as for options.dat; a folder that cannot be written loses the folders.
    QSettings settings(iniPath(GetProgramDir(true, m_progpath) / "settings.ini"), QSettings::IniFormat);
    settings.setValue(openKey, m_open);
    settings.setValue(saveKey, m_save);
    settings.setValue(savedFromKey, m_savedFrom);
}

} // namespace ostrelo
