#pragma once

#include "platform/ScreenProvider.h"

#include <QMetaObject>

#include <memory>

class QScreen;
class XcbConnection;

// The monitors as Qt lists them, with frames turned into global points (origin at the
// primary screen's bottom-left, y up) and each one's RandR monitor id as its display id,
// the same id the capture backend gives its displays. The list is rebuilt when Qt reports
// a change and kept between changes.
class QtScreenProvider : public ScreenProvider {
    Q_OBJECT
public:
    explicit QtScreenProvider(QObject* parent = nullptr);
    ~QtScreenProvider() override;

    QList<ScreenInfo> screens() const override { return m_screens; }
    std::optional<ScreenInfo> mainScreen() const override;
    QPointF pointerLocation() const override;

private:
    void watch(QScreen* screen);
    void rebuild();
    // Qt's top-left, y-down rectangle in global points.
    QRectF toGlobal(const QRect& rect) const;

    std::unique_ptr<XcbConnection> m_connection;
    QList<ScreenInfo> m_screens;
    QList<QScreen*> m_order;
    QRect m_primary;
};
