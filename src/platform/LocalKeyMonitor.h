#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

// Sees every key press addressed to any of this application's windows before the window
// does, and may swallow it. Installed while it exists; destroying it removes it. A press
// that is not swallowed travels on (window, focus widget, its parents) and may be offered
// again on the way, so handlers must leave presses they pass on untouched.
class LocalKeyMonitor : public QObject {
public:
    // Returns true to consume the press.
    using Handler = std::function<bool(const QKeyEvent& event)>;

    explicit LocalKeyMonitor(Handler handler);
    ~LocalKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};
