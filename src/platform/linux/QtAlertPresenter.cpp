#include "platform/linux/QtAlertPresenter.h"

#include "platform/BundleInfo.h"
#include "platform/Workspace.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

QString applicationName()
{
    return BundleInfo::main().string(BundleInfo::displayNameKey).value_or(QStringLiteral("BrimlowDesktop"));
}

} // namespace

AlertPresenter& AlertPresenter::system()
{
    static QtAlertPresenter presenter;
    return presenter;
}

int QtAlertPresenter::runModal(const AlertRequest& request)
{
    Workspace::system().activateApplication();
    QMessageBox box;
    // Window managers cut long titles short: the message is the box's main text, its details
    // below it, and the title bar names the application, as other desktop applications do.
    box.setWindowTitle(applicationName());
    box.setText(request.title);
    box.setInformativeText(request.text);
    switch (request.style) {
    case AlertRequest::Style::informational:
        box.setIcon(QMessageBox::Information);
        break;
    case AlertRequest::Style::warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case AlertRequest::Style::critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    const QStringList titles = request.buttons.isEmpty() ? QStringList { QStringLiteral("OK") } : request.buttons;
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QPushButton* button = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
        // Escape answers "Cancel" where the alert offers it; a lone button answers it too.
        if (titles[i] == QLatin1String("Cancel") || titles.size() == 1)
            box.setEscapeButton(button);
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    // Closing the box without a button counts as the last (cancelling) one.
    return chosen >= 0 ? int(chosen) : int(titles.size() - 1);
}
