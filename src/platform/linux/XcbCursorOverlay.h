#pragma once

#include "platform/linux/XcbConnection.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

// The pointer as XFixes shows it, for painting onto grabs: the X server never includes the
// cursor in what GetImage returns.
class XcbCursorOverlay {
public:
    explicit XcbCursorOverlay(std::shared_ptr<XcbConnection> connection);

    struct Cursor {
        QImage image; // ARGB32_Premultiplied
        QPoint position; // root pixels of the image's top-left corner (pointer minus hotspot)
    };
    // Nothing without XFixes or when the server does not answer.
    std::optional<Cursor> current() const;

    // Paints the pointer onto `image`, which shows root area `area` scaled to the image's size.
    void paint(QImage& image, const QRect& area) const;
    static void paint(QImage& image, const QRect& area, const Cursor& cursor);

private:
    std::shared_ptr<XcbConnection> m_connection;
};
