/*
 * Builds the production EditorServices from the shared settings and each platform service's system
 * instance, in the struct's member order.
 */
#include "Editor/EditorServices.h"

#include "Settings/AppSettings.h"
#include "platform/AlertPresenter.h"
#include "platform/Clipboard.h"
#include "platform/SavePanel.h"
#include "platform/Workspace.h"

EditorServices EditorServices::system()
{
    return { AppSettings::shared(), Clipboard::system(), SavePanel::system(), AlertPresenter::system(),
        Workspace::system() };
}
