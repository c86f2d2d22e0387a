/*
 * Shows a modal Qt file dialog for opening and returns the one path chosen, or nothing when the
 * user cancels or nothing is selected.
 */
#include "platform/linux/QtOpenPanel.h"

#include "platform/Workspace.h"

#include <QFileDialog>

OpenPanel& OpenPanel::system()
{
    static QtOpenPanel panel;
    return panel;
}

std::optional<QString> QtOpenPanel::runModal(const OpenPanelRequest& request)
{
    Workspace::system().activateApplication();
    QFileDialog dialog;
    // Qt's dialog has no separate message line; its title carries the message.
    dialog.setWindowTitle(request.message);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Directories alone only when files cannot be chosen; any other request, even one allowing
    // both, picks a single existing file.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Read-only keeps the dialog from making folders unless the request allows it.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
