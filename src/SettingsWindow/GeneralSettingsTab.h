#pragma once

#include "SettingsWindow/SettingsServices.h"

#include <QWidget>

class MiddleElidedLabel;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSlider;

// The General tab: where captures are saved and in which format, launching at login, and
// what a capture does. Every control writes straight to the settings store and shows the
// store's value as it changes, wherever it was changed.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsTab(const SettingsServices& services, QWidget* parent = nullptr);

    // The quality as a percentage, cut to a whole number: 0.57 shows "56%".
    static QString qualityPercentText(double quality);
    // The slider's position, in thousandths, for a stored quality (within its 0.3 to 1.0).
    static int qualitySliderPosition(double quality);

    // Asks for a new save folder; a cancelled panel changes nothing.
    void chooseFolder();

    QComboBox* formatPicker() const { return m_format; }
    QSlider* qualitySlider() const { return m_quality; }
    QLabel* qualityPercentLabel() const { return m_qualityPercent; }
    MiddleElidedLabel* pathLabel() const { return m_path; }
    bool qualityRowShown() const;
    bool approvalNoteShown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* toggle(QFormLayout* form, const QString& text, const QString& tooltip, bool (AppSettings::*read)() const,
        void (AppSettings::*write)(bool), void (AppSettings::*changed)());
    // Reads everything the tab shows from the store and the login-item service.
    void refresh();

    SettingsServices m_services;
    MiddleElidedLabel* m_path = nullptr;
    QComboBox* m_format = nullptr;
    QFormLayout* m_fileForm = nullptr;
    QSlider* m_quality = nullptr;
    QLabel* m_qualityPercent = nullptr;
    QLabel* m_approvalNote = nullptr;
    QFormLayout* m_startupForm = nullptr;
    std::vector<std::pair<QCheckBox*, bool (AppSettings::*)() const>> m_toggles;
};
