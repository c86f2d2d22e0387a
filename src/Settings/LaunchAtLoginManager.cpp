/*
 * Brings the login item registration in line with a wanted state through a LoginItemService. It
 * skips the call when the status already matches and turns a thrown AppError into a logged false.
 */
#include "Settings/LaunchAtLoginManager.h"

#include "base/SystemLog.h"
#include "platform/LoginItemService.h"

bool LaunchAtLoginManager::setEnabled(bool enable, LoginItemService& service)
{
    const LoginItemStatus status = service.status();
    // Any other status, requiresApproval included, leads on to a register or unregister call.
    if ((enable && status == LoginItemStatus::enabled) || (!enable && status == LoginItemStatus::notRegistered))
        return true;
    try {
        if (enable)
            service.registerItem();
        else
            service.unregisterItem();
        return true;
    } catch (const AppError& error) {
        SystemLog::trace(
            QStringLiteral("LaunchAtLoginManager: set(%1) failed: %2")
                .arg(enable ? QStringLiteral("true") : QStringLiteral("false"), error.localizedDescription()));
        return false;
    }
}

bool LaunchAtLoginManager::setEnabled(bool enable)
{
    return setEnabled(enable, LoginItemService::system());
}
