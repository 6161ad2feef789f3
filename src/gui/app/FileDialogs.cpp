// SPDX-License-Identifier: Apache-2.0
// The file dialogs of the conversions.
#include "FileDialogs.h"

#include "WindowPlacement.h"

#include <QFileDialog>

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
    if (!dialog.selectedName.isEmpty())
        fileDialog.selectFile(dialog.selectedName);
    // On a small screen at a large scale the dialog lost its file type row and Cancel below the screen.
    ScreenFitter::watch(&fileDialog);
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    return fileDialog.selectedFiles().constFirst();
}

FileChooser& standardFileChooser() {
    // Built at the first call and kept until exit, so callers may hold its address.
    static QtFileChooser chooser;
    return chooser;
}

} // namespace ostrelo
