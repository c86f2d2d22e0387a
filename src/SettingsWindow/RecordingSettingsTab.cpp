/*
 * Builds the Video tab's one section of recording defaults and keeps its controls in two-way step
 * with AppSettings. User choices write straight to the settings through the activated and toggled
 * signals. The settings' change signals call refresh, which reloads every control with its signals
 * blocked so the reload writes nothing back. Frame-rate entries carry their rate as item data, so
 * storing and selecting go by that value and not by position in the list.
 */
#include "SettingsWindow/RecordingSettingsTab.h"

#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsForm.h"
#include "platform/DesktopTerms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The rates offered, in list order; each becomes one combo entry.
constexpr int frameRates[] = { 15, 24, 30, 60 };

} // namespace

RecordingSettingsTab::RecordingSettingsTab(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_frameRate(new QComboBox)
    , m_microphone(new QCheckBox(QStringLiteral("Turn on microphone audio by default")))
    , m_systemAudio(new QCheckBox(QStringLiteral("Turn on system audio by default")))
{
    QVBoxLayout* page = SettingsForm::page(this);
    QFormLayout* defaults = SettingsForm::section(page, QStringLiteral("Recording defaults"));

    for (int rate : frameRates)
        m_frameRate->addItem(QStringLiteral("%1 fps").arg(rate), QVariant::fromValue(qint64(rate)));
    m_frameRate->setToolTip(
        QStringLiteral("Higher is smoother but makes bigger files (30 fps is enough for most work)"));
    m_frameRate->setAccessibleName(QStringLiteral("Frame rate"));
    auto* label = new QLabel(QStringLiteral("Frame rate"));
    label->setBuddy(m_frameRate);
    defaults->addRow(label, m_frameRate);
    // activated fires only on a choice the user makes, not on setCurrentIndex, so selecting an
    // entry in refresh does not write to the settings.
    connect(m_frameRate, &QComboBox::activated, this,
        [this](int index) { m_settings.setRecordFPS(m_frameRate->itemData(index).toLongLong()); });

    m_microphone->setToolTip(QStringLiteral("You can still change it in the recording panel each time"));
    m_microphone->setAccessibleName(m_microphone->text());
    defaults->addRow(m_microphone);
    // toggled also fires when setChecked changes the state, which is why refresh blocks this box's
    // signals while reloading it.
    connect(m_microphone, &QCheckBox::toggled, this, [this](bool on) { m_settings.setRecordMicDefault(on); });

    m_systemAudio->setToolTip(DesktopTerms::text(
        u"Record audio from the captured content (macOS 13+; DRM-protected content comes out silent)"));
    m_systemAudio->setAccessibleName(m_systemAudio->text());
    defaults->addRow(m_systemAudio);
    connect(m_systemAudio, &QCheckBox::toggled, this, [this](bool on) { m_settings.setRecordSystemAudioDefault(on); });

    QFormLayout* about = SettingsForm::section(page, QString());
    about->addRow(SettingsForm::caption(QStringLiteral(
        "Videos are .mp4 (H.264) \u2014 you choose the save location in the recording panel each time")));
    page->addStretch(1);

    // Each of the three settings, changed by any source including this tab's own handlers, re-runs
    // refresh so the controls show the stored values.
    connect(&m_settings, &AppSettings::recordFPSChanged, this, &RecordingSettingsTab::refresh);
    connect(&m_settings, &AppSettings::recordMicDefaultChanged, this, &RecordingSettingsTab::refresh);
    connect(&m_settings, &AppSettings::recordSystemAudioDefaultChanged, this, &RecordingSettingsTab::refresh);
    // Loads the stored values once, since the change signals only fire on later changes.
    refresh();
}

void RecordingSettingsTab::refresh()
{
    {
        // Another stored rate (25 written elsewhere) selects no entry.
        const QSignalBlocker quiet(m_frameRate);
        m_frameRate->setCurrentIndex(m_frameRate->findData(QVariant::fromValue(m_settings.recordFPS())));
    }
    // Without these blockers, setChecked would emit toggled and the handlers would write the
    // just-read value back to the settings.
    const QSignalBlocker quietMicrophone(m_microphone);
    const QSignalBlocker quietSystemAudio(m_systemAudio);
    m_microphone->setChecked(m_settings.recordMicDefault());
    m_systemAudio->setChecked(m_settings.recordSystemAudioDefault());
}
