#pragma once

#include "Capture/SelectionMode.h"
#include "Capture/SelectionOutcome.h"
#include "Capture/WindowInfo.h"
#include "Recording/RecordingState.h"

#include "platform/ContentFilter.h"
#include "platform/ScreenInfo.h"
#include "platform/StreamConfiguration.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class AlertPresenter;
class AppSettings;
class CaptureEngine;
class DisplayCoordinator;
class PermissionService;
class RecordingEngine;
class SavePanel;
class Workspace;
class QWidget;

// What the recording panel records and how far the recording is: the source (a display, a
// window or an area picked with the selection overlay), the two audio switches and the
// file, and the engine's progress mirrored for the view. Turns the choice into a content
// filter and a stream configuration, asks for the microphone when it is wanted, and drives
// the recording engine. GUI thread only.
class RecordingPanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(SourceKind source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(int selectedScreenIndex READ selectedScreenIndex WRITE setSelectedScreenIndex NOTIFY changed)
    Q_PROPERTY(bool useMic READ useMic WRITE setUseMic NOTIFY changed)
    Q_PROPERTY(bool useSystemAudio READ useSystemAudio WRITE setUseSystemAudio NOTIFY changed)
    Q_PROPERTY(QString destinationURL READ destinationURL NOTIFY changed)
    Q_PROPERTY(RecordingState engineState READ engineState NOTIFY changed)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(qint64 frameCount READ frameCount NOTIFY changed)
    Q_PROPERTY(QString targetSummary READ targetSummary NOTIFY changed)
    Q_PROPERTY(bool targetReady READ targetReady NOTIFY changed)

public:
    // The segment titles of the panel, in this order.
    enum class SourceKind { fullScreen, window, area };
    Q_ENUM(SourceKind)
    static const QList<SourceKind> allSourceKinds;
    static QString rawValue(SourceKind kind);
    static std::optional<SourceKind> sourceKind(const QString& rawValue);

    struct Services {
        RecordingEngine& engine;
        AppSettings& settings;
        DisplayCoordinator& displays;
        CaptureEngine& capture;
        PermissionService& permissions;
        AlertPresenter& alerts;
        SavePanel& savePanel;
        Workspace& workspace;
        // Runs the selection overlay once.
        std::function<QCoro::Task<SelectionOutcome>(SelectionMode)> select;
    };
    // What the engine is given.
    struct Target {
        ContentFilter filter;
        StreamConfiguration configuration;
    };

    explicit RecordingPanelModel(Services services, QObject* parent = nullptr);
    ~RecordingPanelModel() override;

    // Hides the panel; set by the panel's controller.
    void setHidePanel(std::function<void()> hide) { m_hidePanel = std::move(hide); }
    // Shows the panel in front, where a failure is told; set by the panel's controller.
    void setShowPanel(std::function<void()> show) { m_showPanel = std::move(show); }
    // The window the save panel belongs to; set by the panel's controller.
    void setPanelWindow(QWidget* window) { m_panelWindow = window; }

    // The panel comes on screen: the default file follows the current save folder and time
    // until the user chooses a file.
    void panelWillShow() { refreshDefaultDestination(); }

    // "Screen Recording <date> at <time>.mp4" in the save folder, which it creates; a name
    // already taken gets " 2", " 3", … before the extension.
    static QString defaultFileURL(const AppSettings& settings);

    SourceKind source() const { return m_source; }
    void setSource(SourceKind source);
    int selectedScreenIndex() const { return m_selectedScreenIndex; }
    void setSelectedScreenIndex(int index);
    const std::optional<WindowInfo>& pickedWindow() const { return m_pickedWindow; }
    const std::optional<QRectF>& pickedAreaRect() const { return m_pickedAreaRect; }
    const std::optional<ScreenInfo>& pickedAreaScreen() const { return m_pickedAreaScreen; }
    bool useMic() const { return m_useMic; }
    void setUseMic(bool on);
    bool useSystemAudio() const { return m_useSystemAudio; }
    void setUseSystemAudio(bool on);
    QString destinationURL() const { return m_destinationURL; }
    const RecordingState& engineState() const { return m_engineState; }
    double elapsed() const { return m_elapsed; }
    qint64 frameCount() const { return m_frameCount; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // From Cancel until the recording and its file are gone; there is nothing left to stop.
    bool cancelling() const { return m_cancelling; }

    bool targetReady() const;
    QString targetSummary() const;
    // The screens the display picker offers.
    QList<ScreenInfo> screens() const;
    // A screen's name in the picker and the summary: its own, else "Display <n>".
    static QString screenName(const ScreenInfo& screen, int index);

    // The panel's buttons: each returns at once and runs its work in a task.
    void pickWindow() { runPick(SelectionMode::window); }
    void pickArea() { runPick(SelectionMode::area); }
    void chooseDestination();
    void start() { runStart(); }
    void stop();
    void cancel();

    // The tasks behind the buttons, for callers that wait for them.
    QCoro::Task<void> runPick(SelectionMode mode);
    QCoro::Task<void> runStart();
    QCoro::Task<void> runCancel();
    // Throws CaptureError or the content query's error.
    QCoro::Task<Target> buildTarget();
    QCoro::Task<bool> requestMicIfNeeded();

Q_SIGNALS:
    void changed();

private:
    void handleStateChange(const RecordingState& state);
    void refreshDefaultDestination();
    void setLastError(std::optional<QString> error);

    Services m_services;
    std::function<void()> m_hidePanel;
    std::function<void()> m_showPanel;
    QWidget* m_panelWindow = nullptr;

    SourceKind m_source = SourceKind::fullScreen;
    int m_selectedScreenIndex = 0;
    std::optional<WindowInfo> m_pickedWindow;
    std::optional<QRectF> m_pickedAreaRect;
    std::optional<ScreenInfo> m_pickedAreaScreen;
    bool m_useMic = false;
    bool m_useSystemAudio = false;
    QString m_destinationURL;
    bool m_destinationChosen = false; // by the user, with the save panel
    RecordingState m_engineState;
    double m_elapsed = 0;
    qint64 m_frameCount = 0;
    std::optional<QString> m_lastError;
    bool m_cancelling = false;
    QList<QMetaObject::Connection> m_cancellables;
};
