#pragma once

#include <QString>

#include <sys/types.h>

// A private X server on a free display number, started with -displayfd and stopped
// (with its children reaped) when this object goes away.
class XvfbServer {
public:
    explicit XvfbServer(int width = 1920, int height = 1080, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    QString display() const { return m_display; }
    // Sets DISPLAY for this process (and the children it starts).
    void exportDisplay() const;

private:
    pid_t m_pid = -1;
    QString m_display;
};
