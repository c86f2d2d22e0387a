#include "platform/linux/QtSavePanel.h"

#include "platform/Workspace.h"

#include <QFileDialog>

SavePanel& SavePanel::system()
{
    static QtSavePanel panel;
    return panel;
}

std::optional<QString> QtSavePanel::runModal(const SavePanelRequest& request)
{
    Workspace::system().activateApplication();
    // Made transient for its window, the dialog stays in front of it even when that window
    // floats above the others, and blocks only it.
    QFileDialog dialog(request.parent);
    if (request.parent)
        dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(request.directory);
    dialog.selectFile(request.fileName);
    if (!request.canCreateDirectories)
        dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList filters;
    for (const QString& ext : request.allowedExtensions)
        filters << QStringLiteral("%1 (*.%2)").arg(ext.toUpper(), ext);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(request.allowedExtensions.first());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}
