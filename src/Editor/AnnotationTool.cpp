#include "Editor/AnnotationTool.h"

namespace {

struct ToolRow {
    const char* rawValue;
    std::optional<AnnotationKind> kind;
    const char16_t* hint;
};

// In declaration order, so a tool indexes its own row.
const ToolRow rows[] = {
    { "select", std::nullopt,
        u"Select tool: click an object to select it, drag to move, drag a corner or edge to resize \u2022 Delete "
        u"removes it \u2022 double-click text to edit" },
    { "crop", std::nullopt, u"Crop tool: drag over the area you want, then press Return to crop (Esc cancels)" },
    { "pan", std::nullopt,
        u"Pan tool: drag to pan (useful when zoomed in) \u2022 scroll or pinch zooms with any tool" },
    { "text", AnnotationKind::text, u"Text tool: click where you want the text, then type" },
    { "step", AnnotationKind::step, u"Step tool: click to place the next number in the sequence" },
    { "rectangle", AnnotationKind::rectangle, u"Rectangle tool: drag to draw a rectangle" },
    { "line", AnnotationKind::line, u"Line tool: drag to draw a straight line" },
    { "arrow", AnnotationKind::arrow, u"Arrow tool: drag to draw an arrow" },
    { "pen", AnnotationKind::pen, u"Pen tool: drag freely to write or draw" },
    { "blur", AnnotationKind::blur, u"Blur tool: drag over the area you want to hide behind a blur" },
    { "pixelate", AnnotationKind::pixelate, u"Pixelate tool: drag over the area you want to hide behind large pixels" },
};
static_assert(std::size(rows) == AnnotationTools::allCases.size());

const ToolRow& row(AnnotationTool tool)
{
    return rows[static_cast<int>(tool)];
}

} // namespace

QString AnnotationTools::rawValue(AnnotationTool tool)
{
    return QString::fromLatin1(row(tool).rawValue);
}

std::optional<AnnotationTool> AnnotationTools::fromRawValue(const QString& raw)
{
    for (AnnotationTool tool : allCases) {
        if (raw == QLatin1String(row(tool).rawValue))
            return tool;
    }
    return std::nullopt;
}

QString AnnotationTools::hint(AnnotationTool tool)
{
    return QString::fromUtf16(row(tool).hint);
}

std::optional<AnnotationKind> AnnotationTools::kind(AnnotationTool tool)
{
    return row(tool).kind;
}
