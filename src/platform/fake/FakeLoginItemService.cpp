#include "platform/fake/FakeLoginItemService.h"

void FakeLoginItemService::registerItem()
{
    ++registerCalls;
    if (failWith) {
        const QString text = *failWith;
        failWith.reset();
        throw AppError(text);
    }
    currentStatus = LoginItemStatus::enabled;
}

void FakeLoginItemService::unregisterItem()
{
    ++unregisterCalls;
    if (failWith) {
        const QString text = *failWith;
        failWith.reset();
        throw AppError(text);
    }
    currentStatus = LoginItemStatus::notRegistered;
}
