/*
 * Maps each annotation kind to its log name, its geometry shape and whether it is an effect, all
 * through one constant table. Every lookup reads the table's rows, and the name is turned back
 * into a kind by a linear scan.
 */
#include "Editor/AnnotationKind.h"

#include "base/CaseTable.h"

namespace {

constexpr std::array<AnnotationKindTraits, 8> rows { {
    { AnnotationKind::rectangle, "rectangle", AnnotationShape::box, false },
    { AnnotationKind::line, "line", AnnotationShape::segment, false },
    { AnnotationKind::arrow, "arrow", AnnotationShape::segment, false },
    { AnnotationKind::pen, "pen", AnnotationShape::path, false },
    { AnnotationKind::text, "text", AnnotationShape::box, false },
    { AnnotationKind::step, "step", AnnotationShape::box, false },
    { AnnotationKind::blur, "blur", AnnotationShape::box, true },
    { AnnotationKind::pixelate, "pixelate", AnnotationShape::box, true },
} };
// The check runs at compile time, so the table and allCases must agree before anything can look a
// kind up.
static_assert(CaseTable::coversEachOnce(rows, AnnotationKinds::allCases));

} // namespace

const AnnotationKindTraits& AnnotationKinds::traits(AnnotationKind kind)
{
    return CaseTable::row(rows, kind);
}

QString AnnotationKinds::rawValue(AnnotationKind kind)
{
    return QString::fromLatin1(traits(kind).rawValue);
}

std::optional<AnnotationKind> AnnotationKinds::fromRawValue(const QString& raw)
{
    // The first row whose name equals raw wins, and any other string gives nullopt.
    for (const AnnotationKindTraits& row : rows) {
        if (raw == QLatin1String(row.rawValue))
            return row.key;
    }
    return std::nullopt;
}

AnnotationShape AnnotationKinds::shape(AnnotationKind kind)
{
    return traits(kind).shape;
}

bool AnnotationKinds::isEffect(AnnotationKind kind)
{
    return traits(kind).isEffect;
}
