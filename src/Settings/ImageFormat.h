#pragma once

#include <QString>

#include <array>

// The still-capture file format, stored as its raw value "png" or "jpeg".
enum class ImageFormat { png, jpeg };

namespace ImageFormats {

inline constexpr std::array<ImageFormat, 2> allCases { ImageFormat::png, ImageFormat::jpeg };

inline QString rawValue(ImageFormat f)
{
    return f == ImageFormat::jpeg ? QStringLiteral("jpeg") : QStringLiteral("png");
}
inline QString fileExtension(ImageFormat f)
{
    return f == ImageFormat::jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
}
// Only the exact raw value "jpeg" reads as JPEG.
inline ImageFormat fromStored(const QString& raw)
{
    return raw == QLatin1String("jpeg") ? ImageFormat::jpeg : ImageFormat::png;
}

} // namespace ImageFormats
