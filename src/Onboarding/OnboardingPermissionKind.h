#pragma once

#include <QString>

#include <array>

// The three permissions the walkthrough leads through, in card order.
enum class OnboardingPermissionKind { screenRecording, accessibility, microphone };

namespace OnboardingPermissionKinds {

inline constexpr std::array<OnboardingPermissionKind, 3> allCases { OnboardingPermissionKind::screenRecording,
    OnboardingPermissionKind::accessibility, OnboardingPermissionKind::microphone };

// Equal to the case name; also the id of the kind's card.
inline QString rawValue(OnboardingPermissionKind kind)
{
    switch (kind) {
    case OnboardingPermissionKind::screenRecording:
        return QStringLiteral("screenRecording");
    case OnboardingPermissionKind::accessibility:
        return QStringLiteral("accessibility");
    case OnboardingPermissionKind::microphone:
        return QStringLiteral("microphone");
    }
    return {};
}

} // namespace OnboardingPermissionKinds
