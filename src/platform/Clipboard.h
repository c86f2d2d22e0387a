#pragma once

#include <QImage>
#include <QString>

// The system clipboard; each write replaces what it held.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setImage(const QImage& image) = 0;
    virtual void setText(const QString& text) = 0;
    virtual QImage image() const = 0;
    virtual QString text() const = 0;

    static Clipboard& system();
};
