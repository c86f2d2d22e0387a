/*
 * Shows one permission as a row: a status icon, a medium-weight title over a caption, and a status
 * word on the right. setGranted is the only way the state changes, and it sets the icon, the
 * status text, its colour and the accessible name together, so they always match.
 */
#include "SettingsWindow/PermissionRow.h"

#include "SettingsWindow/SettingsForm.h"
#include "SettingsWindow/SettingsIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PermissionRow::PermissionRow(const QString& title, const QString& why, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_why(why)
    , m_symbol(new QLabel(this))
    , m_status(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The heading has no parent yet; adding it to the row's layout gives it one.
    auto* heading = new QLabel(title);
    QFont medium = heading->font();
    medium.setWeight(QFont::Medium);
    heading->setFont(medium);
    texts->addWidget(heading);
    texts->addWidget(SettingsForm::caption(why));
    row->addLayout(texts, 1);

    m_status->setFont(SettingsForm::captionFont());
    row->addWidget(m_status, 0, Qt::AlignTop);
    // Run once here so a new row already has its icon, status and accessible name in the
    // not-granted state.
    setGranted(false);
}

QString PermissionRow::statusText() const
{
    return m_granted ? QStringLiteral("Granted") : QStringLiteral("Not granted");
}

void PermissionRow::setGranted(bool granted)
{
    m_granted = granted;
    // The icon follows the font: a 16 px line height gives a 20 by 20 pixmap.
    const int side = QFontMetrics(font()).height() + 4;
    m_symbol->setPixmap(
        SettingsIcons::icon(granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"))
            .pixmap(side, side));
    m_status->setText(statusText());
    QPalette palette = m_status->palette();
    // A missing permission stands out in orange; a granted one fades to the secondary colour.
    palette.setColor(QPalette::WindowText, granted ? SettingsForm::secondaryTextColor() : SettingsForm::orange());
    m_status->setPalette(palette);
    // For example "Microphone: Not granted", so a screen reader hears the title and the status
    // together.
    setAccessibleName(m_title + QStringLiteral(": ") + statusText());
    setAccessibleDescription(m_why);
}
