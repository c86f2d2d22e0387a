#pragma once

#include "Onboarding/OnboardingPermissionKind.h"

#include <QString>

// What one card of the walkthrough shows about one permission.
struct OnboardingItem {
    OnboardingPermissionKind kind;
    QString title;
    // One sentence on what the permission is used for.
    QString why;
    // The symbol shown while the permission is missing.
    QString symbol;
    bool required;
    QString actionTitle;
    bool granted;

    QString id() const { return OnboardingPermissionKinds::rawValue(kind); }

    bool operator==(const OnboardingItem&) const = default;
};
