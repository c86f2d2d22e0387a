#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;
class ScrollCaptureController;

// The progress panel's content: one page per phase of the capture, redrawn whenever the
// controller publishes a change. Return presses the page's default button.
class ScrollHUDView : public QWidget {
    Q_OBJECT

public:
    explicit ScrollHUDView(ScrollCaptureController& controller, QWidget* parent = nullptr);

    static constexpr int previewMaximumHeight = 120;

    // Where each phase's controls are, for tests and the panel.
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* closeButton() const { return m_close; }
    // The current page's default button; nullptr when it has none.
    QPushButton* defaultButton() const;
    // The text a user reads on the current page, top to bottom (for tests and the log).
    QStringList visibleTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* targetSummarySection(QLabel*& summary);
    void refresh();
    void refreshPreview();

    ScrollCaptureController& m_controller;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_idlePage = nullptr;
    QWidget* m_readyPage = nullptr;
    QWidget* m_capturingPage = nullptr;
    QWidget* m_processingPage = nullptr;
    QWidget* m_failedPage = nullptr;
    QLabel* m_readySummary = nullptr;
    QLabel* m_capturingSummary = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
};
