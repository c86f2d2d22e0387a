#pragma once

#include <QString>

#include <array>
#include <optional>

// What an annotation is. The raw value is the case name; it appears in the editor's log lines.
enum class AnnotationKind { rectangle, line, arrow, pen, text, step, blur, pixelate };

// Which of an annotation's fields hold its geometry: `rect` (box), `startPoint` and `endPoint`
// (segment), or `points` (path).
enum class AnnotationShape { box, segment, path };

struct AnnotationKindTraits {
    AnnotationKind key;
    const char* rawValue;
    AnnotationShape shape;
    // Hides the image beneath it behind an image made from that region.
    bool isEffect;
};

namespace AnnotationKinds {

inline constexpr std::array<AnnotationKind, 8> allCases { AnnotationKind::rectangle, AnnotationKind::line,
    AnnotationKind::arrow, AnnotationKind::pen, AnnotationKind::text, AnnotationKind::step, AnnotationKind::blur,
    AnnotationKind::pixelate };

const AnnotationKindTraits& traits(AnnotationKind kind);
QString rawValue(AnnotationKind kind);
// Only an exact raw value names a kind (no other spelling or letter case).
std::optional<AnnotationKind> fromRawValue(const QString& raw);
AnnotationShape shape(AnnotationKind kind);
bool isEffect(AnnotationKind kind);

} // namespace AnnotationKinds
