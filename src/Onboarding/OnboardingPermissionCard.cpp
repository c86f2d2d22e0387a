/*
 * Builds one permission card as a row: a fixed-width icon column, a column with title, badge and
 * explanation, and on the right either the "Granted" label or the action button. The constructor
 * only lays out empty widgets; applyItem() fills every text, colour and icon from the stored item
 * and is run again by setItem() and on palette changes. The button calls the action passed in at
 * construction, so the card itself never touches the model.
 */
#include "Onboarding/OnboardingPermissionCard.h"

#include "Onboarding/CapsuleLabel.h"
#include "Onboarding/OnboardingIcons.h"
#include "UI/TextStyle.h"
#include "platform/DesktopTerms.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Copies the widget's palette and changes only the text role, leaving the other colours as they
// were.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

OnboardingPermissionCard::OnboardingPermissionCard(
    const OnboardingItem& item, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_action(std::move(action))
{
    auto* row = new QHBoxLayout(this);
    // The margins keep content inside the rounded background drawn by paintEvent().
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    m_icon = new QLabel(this);
    // A fixed width keeps titles of all cards aligned, whatever icon each shows.
    m_icon->setFixedWidth(iconColumnWidth);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setFont(TextStyle::font(TextStyle::Style::headline));
    // Created empty; its text, font and colours are set in applyItem().
    m_badge = new CapsuleLabel(QString(), this);
    heading->addWidget(m_title);
    heading->addWidget(m_badge, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);
    m_why = new QLabel(this);
    m_why->setFont(TextStyle::font(TextStyle::Style::callout));
    m_why->setWordWrap(true);
    column->addWidget(m_why);
    // Stretch 1 gives the text column all spare width, pushing the label and button to the right
    // edge.
    row->addLayout(column, 1);
    row->addSpacing(8);

    m_granted = new QLabel(DesktopTerms::text(u"Granted"), this);
    m_granted->setFont(TextStyle::font(TextStyle::Style::callout));
    row->addWidget(m_granted, 0, Qt::AlignTop);
    m_button = new QPushButton(this);
    // Return belongs to the footer's default button, also while this button has the focus.
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // An empty action makes the click do nothing.
        if (m_action)
            m_action();
    });
    row->addWidget(m_button, 0, Qt::AlignTop);

    applyItem();
}

void OnboardingPermissionCard::setItem(const OnboardingItem& item)
{
    // The view pushes items after every model signal, mostly unchanged; skipping equal items
    // avoids re-rendering pixmaps.
    if (item == m_item)
        return;
    m_item = item;
    applyItem();
}

void OnboardingPermissionCard::applyItem()
{
    const QPalette& palette = this->palette();
    // A granted card swaps its own symbol for the check mark and the accent colour for green.
    const QString symbol = m_item.granted ? QStringLiteral("checkmark.circle.fill") : m_item.symbol;
    const QColor color = m_item.granted ? TextStyle::green(palette) : TextStyle::accent(palette);
    // As large as the card's title-sized text.
    const int size = QFontMetrics(TextStyle::font(TextStyle::Style::title2)).height();
    // Rendered at the device pixel ratio so the icon stays sharp on high-density screens.
    m_icon->setPixmap(OnboardingIcons::icon(symbol, color).pixmap(QSize(size, size), devicePixelRatioF()));
    // A screen reader hears "Granted" on a granted card, and the title otherwise.
    m_icon->setAccessibleName(m_item.granted ? m_granted->text() : m_item.title);

    m_title->setText(m_item.title);
    setAccessibleName(m_item.title);
    m_why->setText(m_item.why);
    setTextColor(m_why, TextStyle::secondary(palette));

    // Required: orange demibold text on orange at 18 % opacity; optional: secondary normal text on
    // secondary at 15 %.
    if (m_item.required) {
        m_badge->setText(DesktopTerms::text(u"Required"));
        m_badge->setFont(TextStyle::font(TextStyle::Style::caption2, QFont::DemiBold));
        setTextColor(m_badge, TextStyle::orange(palette));
        QColor fill = TextStyle::orange(palette);
        fill.setAlphaF(0.18f);
        m_badge->setFill(fill);
    } else {
        m_badge->setText(DesktopTerms::text(u"Optional"));
        m_badge->setFont(TextStyle::font(TextStyle::Style::caption2, QFont::Normal));
        setTextColor(m_badge, TextStyle::secondary(palette));
        QColor fill = TextStyle::secondary(palette);
        fill.setAlphaF(0.15f);
        m_badge->setFill(fill);
    }

    setTextColor(m_granted, TextStyle::secondary(palette));
    // The label and button have opposite visibility, so exactly one of them shows.
    m_granted->setVisible(m_item.granted);
    m_button->setText(m_item.actionTitle);
    // Three cards, three buttons with the same word: the card's title tells them apart by ear.
    m_button->setAccessibleName(m_item.actionTitle + QLatin1Char(' ') + m_item.title);
    m_button->setVisible(!m_item.granted);
}

void OnboardingPermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    // No outline; the Base colour with 10 px rounded corners forms the card's surface behind its
    // children.
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

void OnboardingPermissionCard::changeEvent(QEvent* event)
{
    // The base handler runs first so the widget's new palette is in place before colours are
    // derived from it.
    QWidget::changeEvent(event);
    // Colours derive from the palette; follow a switch between light and dark.
    if (event->type() == QEvent::PaletteChange)
        applyItem();
}
