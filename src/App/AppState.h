#pragma once

#include "platform/ScreenInfo.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AlertPresenter;
class AppSettings;
class Clipboard;
class EditorWindowController;
class QWidget;
class StillCaptureSource;
class Workspace;

// The command hub: the menus and the global shortcuts all end in one of its commands. It
// runs still captures from the capture-access gate to the saved file, delivers every
// captured image (scrolling captures too), keeps the open editor windows alive, and opens
// the settings, about and recording windows. Main thread only.
class AppState : public QObject {
    Q_OBJECT
public:
    // The windows and controllers other parts of the program own, reached through these so
    // the hub does not depend on how they are built.
    struct Windows {
        std::function<QWidget*()> settingsWindow;
        std::function<QWidget*()> aboutWindow;
        std::function<QWidget*()> recordingPanel;
        std::function<void()> beginScrollCapture;
    };

    AppState(StillCaptureSource& capture, AppSettings& settings, AlertPresenter& alerts, Workspace& workspace,
        Clipboard& clipboard, std::function<void()> relaunch, Windows windows, QObject* parent = nullptr);
    ~AppState() override;

    static AppState& shared();

    static inline const QString screenRecordingAlertTitle = QStringLiteral("Screen Recording permission required");

    // One chosen screen's display, titled with the screen's name.
    void captureScreenNow(const ScreenInfo& screen);

    // Saves the image into the save folder, then opens it in an editor (when that setting is
    // on, or the save failed) or reveals the file (when that setting is on).
    void deliverCaptured(const QImage& image, const QString& subtitle);
    void openEditor(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL);
    // Lets go of the editor whose window is closing.
    void editorDidClose(const QUuid& id);
    // The ids of the open editor windows.
    QList<QUuid> openEditorIDs() const;

public Q_SLOTS:
    // The display under the pointer, or all displays composed when that setting is on.
    void captureScreenNow();
    void captureAreaNow();
    void beginScrollCapture();
    void showRecordingPanel();
    // Toggles the settings window.
    void openSettings();
    void showAbout();
    void emailDeveloper();

private:
    QCoro::Task<> captureScreenTask();
    QCoro::Task<> captureScreenTask(ScreenInfo screen);
    QCoro::Task<> captureAreaTask();
    QCoro::Task<bool> ensureScreenPermission();
    void copyToClipboard(const QImage& image);
    void showFailure(const QString& command, const QString& description);
    template <typename F> void post(F block);

    StillCaptureSource& m_capture;
    AppSettings& m_settings;
    AlertPresenter& m_alerts;
    Workspace& m_workspace;
    Clipboard& m_clipboard;
    std::function<void()> m_relaunch;
    Windows m_windows;
    std::map<QUuid, std::unique_ptr<EditorWindowController>> m_editors;
};
