#pragma once

#include "base/AppError.h"

// The login-item registration of the application itself.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    // Both throw AppError when the registration cannot be changed.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // An item of ours, switched on, that starts some other copy of the program (an older
    // install, a build folder since deleted): the status reads not registered, and
    // registering again points it at this program.
    virtual bool startsAnotherProgram() const { return false; }

    // The real service of this desktop (an XDG autostart entry).
    static LoginItemService& system();
};
