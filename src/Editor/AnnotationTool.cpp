/*
 * Maps each pointer tool to its stored name, its status hint and the kind of annotation it draws,
 * all from one constant table with one row per tool. Lookups by tool go through CaseTable::row.
 * Lookup by name scans the rows in order. The hints are UTF-16 literals, so their bullet
 * characters come through unchanged.
 */
#include "Editor/AnnotationTool.h"

#include "base/CaseTable.h"

namespace {

// One row of the table; `kind` is empty for the tools that create no annotation.
struct ToolRow {
    AnnotationTool key;
    const char* rawValue;
    std::optional<AnnotationKind> kind;
    const char16_t* hint;
};

// Eleven rows, one for each entry of AnnotationTools::allCases and in the same order.
constexpr std::array<ToolRow, 11> rows { {
    { AnnotationTool::select, "select", std::nullopt,
        u"Select tool: click an object to select it, drag to move, drag a corner or edge to resize \u2022 Delete "
        u"removes it \u2022 double-click text to edit" },
    { AnnotationTool::crop, "crop", std::nullopt,
        u"Crop tool: drag over the area you want, then press Return to crop (Esc cancels)" },
    { AnnotationTool::pan, "pan", std::nullopt,
        u"Pan tool: drag to pan (useful when zoomed in) \u2022 scroll or pinch zooms with any tool" },
    { AnnotationTool::text, "text", AnnotationKind::text, u"Text tool: click where you want the text, then type" },
    { AnnotationTool::step, "step", AnnotationKind::step,
        u"Step tool: click to place the next number in the sequence" },
    { AnnotationTool::rectangle, "rectangle", AnnotationKind::rectangle, u"Rectangle tool: drag to draw a rectangle" },
    { AnnotationTool::line, "line", AnnotationKind::line, u"Line tool: drag to draw a straight line" },
    { AnnotationTool::arrow, "arrow", AnnotationKind::arrow, u"Arrow tool: drag to draw an arrow" },
    { AnnotationTool::pen, "pen", AnnotationKind::pen, u"Pen tool: drag freely to write or draw" },
    { AnnotationTool::blur, "blur", AnnotationKind::blur,
        u"Blur tool: drag over the area you want to hide behind a blur" },
    { AnnotationTool::pixelate, "pixelate", AnnotationKind::pixelate,
        u"Pixelate tool: drag over the area you want to hide behind large pixels" },
} };
// Compilation stops unless CaseTable::coversEachOnce holds for these rows against allCases, so a
// tool added to the enum needs a row here.
static_assert(CaseTable::coversEachOnce(rows, AnnotationTools::allCases));

const ToolRow& row(AnnotationTool tool)
{
    return CaseTable::row(rows, tool);
}

} // namespace

QString AnnotationTools::rawValue(AnnotationTool tool)
{
    return QString::fromLatin1(row(tool).rawValue);
}

std::optional<AnnotationTool> AnnotationTools::fromRawValue(const QString& raw)
{
    // The comparison is exact and case-sensitive: "Select" or an empty string matches no row and
    // gives nothing.
    for (const ToolRow& row : rows) {
        if (raw == QLatin1String(row.rawValue))
            return row.key;
    }
    return std::nullopt;
}

QString AnnotationTools::hint(AnnotationTool tool)
{
    // fromUtf16 reads the literal up to its terminating zero.
    return QString::fromUtf16(row(tool).hint);
}

std::optional<AnnotationKind> AnnotationTools::kind(AnnotationTool tool)
{
    return row(tool).kind;
}
