#pragma once

#include "base/CaseTable.h"

#include <QString>

#include <array>

// The still-capture file format, stored as its raw value "png" or "jpeg".
enum class ImageFormat { png, jpeg };

namespace ImageFormats {

inline constexpr std::array<ImageFormat, 2> allCases { ImageFormat::png, ImageFormat::jpeg };

struct FormatRow {
    ImageFormat key;
    const char* raw;
    const char* fileExtension;
};

inline constexpr std::array<FormatRow, 2> rows { {
    { ImageFormat::png, "png", "png" },
    { ImageFormat::jpeg, "jpeg", "jpg" },
} };
static_assert(CaseTable::coversEachOnce(rows, allCases));

inline QString rawValue(ImageFormat f)
{
    return QString::fromLatin1(CaseTable::row(rows, f).raw);
}
inline QString fileExtension(ImageFormat f)
{
    return QString::fromLatin1(CaseTable::row(rows, f).fileExtension);
}
// Only an exact raw value reads as its format; anything else is PNG.
inline ImageFormat fromStored(const QString& raw)
{
    return CaseTable::caseWhere(rows, [&raw](const FormatRow& row) {
        return raw == QLatin1String(row.raw);
    }).value_or(ImageFormat::png);
}

} // namespace ImageFormats
