/*
 * Builds one shortcut row: a fixed-width title, a recorder field wired to the shared services, and
 * a conflict warning that exists only while the store reports a collision. A recorded key goes
 * straight to the store through the change handler. refresh then reads the binding and the
 * conflict back from the store, so the row always shows the stored state rather than what was
 * typed.
 */
#include "SettingsWindow/HotkeyRow.h"

#include "Settings/AppSettings.h"
#include "SettingsWindow/HotkeyRecorderView.h"
#include "SettingsWindow/SettingsForm.h"
#include "SettingsWindow/SettingsServices.h"
#include "platform/DesktopTerms.h"

#include <QHBoxLayout>
#include <QLabel>

HotkeyRow::HotkeyRow(HotkeyAction action, const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_action(action)
    , m_settings(services.settings)
    , m_recorder(new HotkeyRecorderView(this))
{
    const QString title = HotkeyActions::title(action);
    auto* label = new QLabel(title, this);
    label->setFixedWidth(190);
    // The buddy link lets the title label stand for the recorder, which has no text of its own.
    label->setBuddy(m_recorder);
    m_recorder->setAccessibleName(title);
    m_recorder->setHotkeyManager(&services.hotkeys);
    m_recorder->setBeep(services.beep);
    m_recorder->setCurrentModifierFlags(services.currentModifierFlags);
    // The handler only writes to the store; the field's own binding changes when refresh runs.
    m_recorder->setOnChange(
        [this](const std::optional<HotkeyBinding>& binding) { m_settings.setHotkey(binding, m_action); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->addWidget(label);
    row->addWidget(m_recorder, 0, Qt::AlignVCenter);
    row->addStretch(0);
    refresh();
}

QString HotkeyRow::conflictText() const
{
    return m_conflictText;
}

void HotkeyRow::refresh()
{
    std::optional<HotkeyBinding> binding = m_settings.hotkey(m_action);
    // When hotkey() gives nothing, the raw stored value is shown instead, so a kept but inactive
    // binding stays visible.
    if (!binding)
        binding = m_settings.rawHotkey(m_action);
    m_recorder->setBinding(binding);

    const QString text = DesktopTerms::text(m_settings.hotkeyConflict(m_action).value_or(QString()));
    // An unchanged conflict keeps the existing warning widget instead of rebuilding it.
    if (text == m_conflictText)
        return;
    m_conflictText = text;
    delete m_conflict;
    m_conflict = nullptr;
    if (!text.isEmpty()) {
        m_conflict = SettingsForm::warning(text, 0.85);
        // Index 2 puts the warning after the label and the field but before the trailing stretch;
        // stretch factor 1 lets it take the spare width.
        static_cast<QHBoxLayout*>(layout())->insertWidget(2, m_conflict, 1);
    }
}
