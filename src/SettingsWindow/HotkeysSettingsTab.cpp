/*
 * Lays out one HotkeyRow per action, a note, and a "Registration problem" group that exists only
 * while the hotkey service reports issues. Store changes and showing the tab both go through
 * scheduleRefresh, which folds repeated requests into a single refresh on the next event-loop
 * turn. refresh updates every row, then rebuilds the problem group only when the issue list or the
 * group's presence has changed.
 */
#include "SettingsWindow/HotkeysSettingsTab.h"

#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/HotkeyRow.h"
#include "SettingsWindow/SettingsForm.h"
#include "platform/DesktopTerms.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

HotkeysSettingsTab::HotkeysSettingsTab(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    m_page = SettingsForm::page(this);
    QVBoxLayout* page = m_page;
    QFormLayout* shortcuts = SettingsForm::section(page, QStringLiteral("App shortcuts (system-wide)"));
    for (HotkeyAction action : HotkeyActions::allCases) {
        // Rows are created without a parent; adding them to the form reparents them into the page.
        auto* row = new HotkeyRow(action, m_services);
        shortcuts->addRow(row);
        m_rows.push_back(row);
    }

    QFormLayout* noteSection = SettingsForm::section(page, QString());
    m_note = SettingsForm::caption(DesktopTerms::text(
        u"Note: macOS has no public API for checking reliably whether a shortcut clashes with another app. This "
        u"app warns you when a shortcut matches a known system shortcut, or when registration fails, which means "
        u"another app already owns it."));
    noteSection->addRow(m_note);
    page->addStretch(1);

    connect(&m_services.settings, &AppSettings::hotkeysChanged, this, &HotkeysSettingsTab::scheduleRefresh);
    refresh();
}

void HotkeysSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Registering again before the refresh makes the issue list match the shortcuts as they are
    // now.
    m_services.hotkeys.reload();
    scheduleRefresh();
}

void HotkeysSettingsTab::scheduleRefresh()
{
    // Several store signals in one turn of the event loop end in a single refresh.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before refreshing, so a change made during the refresh can schedule
        // another one.
        m_refreshScheduled = false;
        refresh();
    });
}

void HotkeysSettingsTab::refresh()
{
    for (HotkeyRow* row : m_rows)
        row->refresh();

    const QStringList& issues = m_services.hotkeys.registrationIssues();
    // Nothing is rebuilt when the list is the same and the group exists exactly when there are
    // issues; at start-up, with no issues and no group, this returns at once.
    if (issues == m_shownIssues && (m_problems != nullptr) == !issues.isEmpty())
        return;
    m_shownIssues = issues;
    delete m_problems;
    m_problems = nullptr;
    if (issues.isEmpty())
        return;
    // Between the shortcuts and the note.
    m_problems = new QGroupBox(QStringLiteral("Registration problem"));
    auto* list = new QFormLayout(m_problems);
    for (const QString& issue : issues)
        list->addRow(SettingsForm::warning(issue, 0.9));
    // Index 1 places the group directly after the page's first item.
    m_page->insertWidget(1, m_problems);
}
