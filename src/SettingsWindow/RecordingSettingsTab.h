#pragma once

#include <QWidget>

class AppSettings;
class QCheckBox;
class QComboBox;

// The Video tab: the defaults a new recording starts from.
class RecordingSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit RecordingSettingsTab(AppSettings& settings, QWidget* parent = nullptr);

    QComboBox* frameRate() const { return m_frameRate; }

private:
    void refresh();

    AppSettings& m_settings;
    QComboBox* m_frameRate;
    QCheckBox* m_microphone;
    QCheckBox* m_systemAudio;
};
