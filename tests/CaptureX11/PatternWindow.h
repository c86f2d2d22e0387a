#pragma once

#include "helpers/Pattern.h"

#include <QImage>
#include <QProcess>
#include <QRect>

#include <memory>

// A window of another process (tests/helpers/pattern_window) painted with the test pattern.
class PatternWindow {
public:
    // `display` empty: the test's own server. `paintLateMs` above 0: every Expose is answered
    // only that long after it came, and the window shows `backgroundPixel` meanwhile.
    PatternWindow(QRect rect, int seed, const QString& title, bool overrideRedirect = false,
        const QString& display = {}, int paintLateMs = 0)
        : m_rect(rect)
        , m_seed(seed)
    {
        if (!display.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("DISPLAY", display);
            m_process.setProcessEnvironment(environment);
        }
        const QString program = qEnvironmentVariable("BRIMLOW_BINARY_DIR") + "/tests/pattern_window";
        QStringList args { QString::number(rect.x()), QString::number(rect.y()), QString::number(rect.width()),
            QString::number(rect.height()), QString::number(seed), title };
        if (overrideRedirect)
            args << "override";
        if (paintLateMs > 0)
            args << QStringLiteral("late=%1").arg(paintLateMs);
        m_process.start(program, args);
        if (m_process.waitForReadyRead(15000))
            m_window = m_process.readLine().trimmed().toUInt();
    }
    ~PatternWindow() { close(); }

    void close()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isShown() const { return m_window != 0; }
    quint32 window() const { return m_window; }
    qint64 processID() const { return m_process.processId(); }
    QRect rect() const { return m_rect; }

    // How many pixels of `image`, whose top-left shows root point `imageOrigin`, differ from
    // the pattern inside `part` (root coordinates; the whole window when empty).
    int mismatches(const QImage& image, QPoint imageOrigin = {}, QRect part = {}) const
    {
        const QRect area = part.isEmpty() ? m_rect : part;
        int wrong = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QPoint at = QPoint(x, y) - imageOrigin;
                if (!image.rect().contains(at)
                    || image.pixel(at) != patternPixel(x - m_rect.x(), y - m_rect.y(), m_seed))
                    ++wrong;
            }
        }
        return wrong;
    }

private:
    QRect m_rect;
    int m_seed;
    QProcess m_process;
    quint32 m_window = 0;
};
