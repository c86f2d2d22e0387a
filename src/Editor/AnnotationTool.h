#pragma once

#include "Editor/AnnotationKind.h"

#include <QString>

#include <array>
#include <optional>

// The tool the editor's pointer works with, in the order the toolbar lists them.
enum class AnnotationTool { select, crop, pan, text, step, rectangle, line, arrow, pen, blur, pixelate };

namespace AnnotationTools {

inline constexpr std::array<AnnotationTool, 11> allCases { AnnotationTool::select, AnnotationTool::crop,
    AnnotationTool::pan, AnnotationTool::text, AnnotationTool::step, AnnotationTool::rectangle, AnnotationTool::line,
    AnnotationTool::arrow, AnnotationTool::pen, AnnotationTool::blur, AnnotationTool::pixelate };

QString rawValue(AnnotationTool tool);
// Only an exact raw value names a tool (no other spelling or letter case).
std::optional<AnnotationTool> fromRawValue(const QString& raw);
// The status text shown over the canvas while the tool is active.
QString hint(AnnotationTool tool);
// The kind of annotation the tool draws; select, crop and pan draw none.
std::optional<AnnotationKind> kind(AnnotationTool tool);

} // namespace AnnotationTools
