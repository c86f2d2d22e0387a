/*
 * A failure scripted in failWith is used once: it is cleared before the throw, the call still
 * counts, and the status stays unchanged.
 */
#include "platform/fake/FakeLoginItemService.h"

void FakeLoginItemService::failIfAsked()
{
    if (failWith) {
        const QString text = *failWith;
        failWith.reset();
        throw AppError(text);
    }
}

void FakeLoginItemService::registerItem()
{
    ++registerCalls;
    failIfAsked();
    currentStatus = LoginItemStatus::enabled;
}

void FakeLoginItemService::unregisterItem()
{
    ++unregisterCalls;
    failIfAsked();
    currentStatus = LoginItemStatus::notRegistered;
}
