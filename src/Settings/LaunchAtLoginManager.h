#pragma once

class LoginItemService;

// Registers or unregisters the application as a login item.
namespace LaunchAtLoginManager {

// Makes the registration match `enable`; true on success or when nothing had to be done.
// A failure is logged and gives false.
bool setEnabled(bool enable, LoginItemService& service);
bool setEnabled(bool enable);

} // namespace LaunchAtLoginManager
