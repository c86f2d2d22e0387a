#pragma once

#include <QString>

#include <array>
#include <optional>

// What an annotation is. The raw value is the case name; it appears in the editor's log lines.
enum class AnnotationKind { rectangle, line, arrow, pen, text, step, blur, pixelate };

namespace AnnotationKinds {

inline constexpr std::array<AnnotationKind, 8> allCases { AnnotationKind::rectangle, AnnotationKind::line,
    AnnotationKind::arrow, AnnotationKind::pen, AnnotationKind::text, AnnotationKind::step, AnnotationKind::blur,
    AnnotationKind::pixelate };

QString rawValue(AnnotationKind kind);
// Only an exact raw value names a kind (no other spelling or letter case).
std::optional<AnnotationKind> fromRawValue(const QString& raw);

} // namespace AnnotationKinds
