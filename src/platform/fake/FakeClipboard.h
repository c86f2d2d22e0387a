/*
 * Holds one item at a time: an image write clears the text, a text write clears the image, and
 * `writes` counts both kinds.
 */
#pragma once

#include "platform/Clipboard.h"

// Scriptable stand-in for tests.
class FakeClipboard : public Clipboard {
public:
    QImage storedImage;
    QString storedText;
    int writes = 0;

    void setImage(const QImage& image) override
    {
        storedImage = image;
        storedText.clear();
        ++writes;
    }
    void setText(const QString& text) override
    {
        storedText = text;
        storedImage = QImage();
        ++writes;
    }
    QImage image() const override { return storedImage; }
    QString text() const override { return storedText; }
};
