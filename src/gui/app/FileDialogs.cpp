// The file dialogs of the conversions.
#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace ostrelo {

std::optional<QString> QtFileChooser::choose(QWidget* parent, FileDialogSettings& dialog) {
    QFileDialog fileDialog(parent, QString(), dialog.directory, dialog.filter);
    fileDialog.setDefaultSuffix(dialog.defaultSuffix);
    if (dialog.kind == FileDialogSettings::Kind::Save) {
        fileDialog.setAcceptMode(QFileDialog::AcceptSave);
        fileDialog.setFileMode(QFileDialog::AnyFile);
    } else {
        fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
        fileDialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString file = fileDialog.selectedFiles().constFirst();
    dialog.directory = QFileInfo(file).absolutePath();
    return file;
}

FileChooser& standardFileChooser() {
    static QtFileChooser chooser;
    return chooser;
}

} // namespace ostrelo
