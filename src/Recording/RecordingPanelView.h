#pragma once

#include <QWidget>

class AppSettings;
class MiddleElidedLabel;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class RecordingPanelModel;

// The recording panel's content, drawn from its model: while nothing records, the choice of
// source, audio and file with Start; while recording, the progress, any sound it lost, and
// Stop and Cancel; below either, the last error. Every control carries its visible text as
// accessible name.
class RecordingPanelView : public QWidget {
    Q_OBJECT
public:
    RecordingPanelView(RecordingPanelModel& model, AppSettings& settings, QWidget* parent = nullptr);

    // Whole seconds as "MM:SS"; minutes are not folded into hours.
    static QString timeString(double seconds);

    bool isRecording() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeConfigurationSection();
    QWidget* makeRecordingSection();
    void refresh();
    void refreshScreens();

    RecordingPanelModel& m_model;
    AppSettings& m_settings;

    QWidget* m_configuration = nullptr;
    QButtonGroup* m_sourceGroup = nullptr;
    QWidget* m_displayRow = nullptr;
    QComboBox* m_displayPicker = nullptr;
    QWidget* m_windowRow = nullptr;
    MiddleElidedLabel* m_windowSummary = nullptr;
    QWidget* m_areaRow = nullptr;
    QLabel* m_areaSize = nullptr;
    QLabel* m_configurationSummary = nullptr;
    QCheckBox* m_micToggle = nullptr;
    QCheckBox* m_systemAudioToggle = nullptr;
    MiddleElidedLabel* m_destination = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_conflictNote = nullptr;

    QWidget* m_recording = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_recordingSummary = nullptr;
    QLabel* m_frames = nullptr;
    QLabel* m_soundLine = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    QLabel* m_errorLine = nullptr;
};
