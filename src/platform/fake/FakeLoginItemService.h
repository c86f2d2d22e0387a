#pragma once

#include "platform/LoginItemService.h"

#include <optional>

// Scriptable stand-in for tests.
class FakeLoginItemService : public LoginItemService {
public:
    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    std::optional<QString> failWith; // the next register/unregister throws this text
    int registerCalls = 0;
    int unregisterCalls = 0;

    LoginItemStatus status() const override { return currentStatus; }
    void registerItem() override;
    void unregisterItem() override;

private:
    void failIfAsked();
};
