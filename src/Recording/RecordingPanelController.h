#pragma once

#include "Recording/RecordingPanelModel.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

class QWidget;
class RecordingPanelView;

// Owns the "Record Screen" panel, its model and its view. The panel floats above normal
// windows and is only ever hidden: its close box discards a running recording and hides it.
class RecordingPanelController : public QObject {
    Q_OBJECT
public:
    static constexpr int panelWidth = 430;
    static constexpr int panelHeight = 460;

    RecordingPanelController(RecordingPanelModel::Services services, AppSettings& settings, QObject* parent = nullptr);
    ~RecordingPanelController() override;

    // Created on first use with the real engine and platform; never destroyed.
    static RecordingPanelController& shared();

    QWidget* window() const { return m_window.get(); }
    RecordingPanelModel& model() { return m_model; }
    RecordingPanelView& view() const { return *m_view; }

    // What the close box does: a running recording is discarded, then the panel hides.
    QCoro::Task<void> windowShouldClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RecordingPanelModel m_model;
    RecordingEngine& m_engine;
    std::unique_ptr<QWidget> m_window;
    RecordingPanelView* m_view = nullptr;
};
