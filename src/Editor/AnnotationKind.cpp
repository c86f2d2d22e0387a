#include "Editor/AnnotationKind.h"

namespace {

// In declaration order, so a kind indexes its own name.
constexpr const char* rawValues[] = { "rectangle", "line", "arrow", "pen", "text", "step", "blur", "pixelate" };
static_assert(std::size(rawValues) == AnnotationKinds::allCases.size());

} // namespace

QString AnnotationKinds::rawValue(AnnotationKind kind)
{
    return QString::fromLatin1(rawValues[static_cast<int>(kind)]);
}

std::optional<AnnotationKind> AnnotationKinds::fromRawValue(const QString& raw)
{
    for (AnnotationKind kind : allCases) {
        if (raw == QLatin1String(rawValues[static_cast<int>(kind)]))
            return kind;
    }
    return std::nullopt;
}
