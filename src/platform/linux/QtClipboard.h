#pragma once

#include "platform/Clipboard.h"

// The X11 clipboard through Qt; the application keeps serving it while it runs.
class QtClipboard : public Clipboard {
public:
    void setImage(const QImage& image) override;
    void setText(const QString& text) override;
    QImage image() const override;
    QString text() const override;
};
