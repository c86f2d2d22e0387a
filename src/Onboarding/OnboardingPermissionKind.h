#pragma once

#include "base/CaseTable.h"

#include <QString>

#include <array>

// The three permissions the walkthrough leads through, in card order.
enum class OnboardingPermissionKind { screenRecording, accessibility, microphone };

namespace OnboardingPermissionKinds {

inline constexpr std::array<OnboardingPermissionKind, 3> allCases { OnboardingPermissionKind::screenRecording,
    OnboardingPermissionKind::accessibility, OnboardingPermissionKind::microphone };

struct KindRow {
    OnboardingPermissionKind key;
    const char* raw;
};

inline constexpr std::array<KindRow, 3> rows { {
    { OnboardingPermissionKind::screenRecording, "screenRecording" },
    { OnboardingPermissionKind::accessibility, "accessibility" },
    { OnboardingPermissionKind::microphone, "microphone" },
} };
static_assert(CaseTable::coversEachOnce(rows, allCases));

// Equal to the case name; also the id of the kind's card.
inline QString rawValue(OnboardingPermissionKind kind)
{
    return QString::fromLatin1(CaseTable::row(rows, kind).raw);
}

} // namespace OnboardingPermissionKinds
