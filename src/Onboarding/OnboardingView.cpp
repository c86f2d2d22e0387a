/*
 * Lays out the walkthrough in a fixed-size column: header, divider, a scroll area of permission
 * cards, divider, footer. It creates the model as its child and connects the model's four notify
 * signals to updateFromModel(), which pushes fresh items to the cards by index and recomputes the
 * footer through OnboardingFooter::state(). Return and Enter press whichever footer button is the
 * default. Polling is tied to visibility: showing starts it and hiding stops it. The footer
 * buttons call the Actions passed in, so leaving or restarting is decided by the owner.
 */
#include "Onboarding/OnboardingView.h"

#include "Onboarding/OnboardingFooter.h"
#include "Onboarding/OnboardingIcons.h"
#include "Onboarding/OnboardingModel.h"
#include "Onboarding/OnboardingPermissionCard.h"
#include "UI/Divider.h"
#include "UI/TextStyle.h"
#include "platform/DesktopTerms.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Colours the text through the label's palette, as the card does.
QLabel* wrappingLabel(const QString& text, TextStyle::Style style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(TextStyle::font(style));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// The model is built in the initializer list because makeCards() below reads its items.
OnboardingView::OnboardingView(PermissionService& permissions, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_model(new OnboardingModel(permissions, this))
{
    // The controller fixes its dialog to the same size.
    setFixedSize(contentWidth, contentHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(divider(this));
    // Only the cards take extra height; header and footer keep their natural height.
    column->addWidget(makeCards(), 1);
    column->addWidget(divider(this));
    column->addWidget(makeFooter());

    // Each signal triggers a full update; one refresh() emits three signals and so runs three
    // updates.
    for (auto changed :
        { &OnboardingModel::screenRecordingGrantedChanged, &OnboardingModel::accessibilityGrantedChanged,
            &OnboardingModel::microphoneGrantedChanged, &OnboardingModel::requestedScreenRecordingChanged })
        connect(m_model, changed, this, &OnboardingView::updateFromModel);

    // Return presses the footer's default button wherever the keyboard focus is in the window.
    for (int key : { Qt::Key_Return, Qt::Key_Enter }) {
        // A window-wide shortcut keeps Return working while focus is on a card's button or Skip,
        // whose auto-default is turned off.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &OnboardingView::pressDefaultButton);
    }
    // An initial sync, since the connections above only fire on later changes.
    updateFromModel();
}

OnboardingView::~OnboardingView() = default;

QWidget* OnboardingView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    auto* title = new QLabel(DesktopTerms::text(u"Set up permissions before you start"), header);
    title->setFont(TextStyle::font(TextStyle::Style::title2, QFont::DemiBold));
    column->addWidget(title);
    column->addWidget(wrappingLabel(DesktopTerms::text(u"macOS needs your permission before this app can capture the "
                                                       u"screen. Work through the steps below, then click Start."),
        TextStyle::Style::callout, TextStyle::secondary(palette()), header));
    return header;
}

QWidget* OnboardingView::makeCards()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content follows the viewport width, and with no horizontal scroll bar long explanations
    // wrap instead.
    scroll->setWidgetResizable(true);
    // The cards' buttons are the stops for Tab; the area itself has nothing to say to a
    // screen reader, and it scrolls to a focused button on its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // m_cards keeps the order of items(), which updateFromModel() relies on to pair them by index.
    for (const OnboardingItem& item : m_model->items()) {
        const OnboardingPermissionKind kind = item.kind;
        auto* card = new OnboardingPermissionCard(
            item, [this, kind] { m_model->act(kind); }, content);
        m_cards.append(card);
        column->addWidget(card);
    }
    // The stretch keeps the cards at the top when they do not fill the height.
    column->addStretch(1);
    scroll->setWidget(content);
    // The cards sit on the window's colour, not on the scroll area's viewport colour.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget* OnboardingView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    // Shown or hidden by updateFromModel(), following OnboardingFooter's restartHintShown.
    m_hint = new QWidget(footer);
    auto* hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    const QColor orange = TextStyle::orange(palette());
    const QFont callout = TextStyle::font(TextStyle::Style::callout);
    auto* hintIcon = new QLabel(m_hint);
    // One text line high, so the icon matches the hint's first line.
    const int iconSize = QFontMetrics(callout).height();
    hintIcon->setPixmap(OnboardingIcons::icon(QStringLiteral("arrow.clockwise.circle.fill"), orange)
                            .pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    hintRow->addWidget(hintIcon, 0, Qt::AlignTop);
    auto* hintText = wrappingLabel(DesktopTerms::text(u"After granting Screen Recording the app has to be reopened "
                                                      u"before macOS reports the result to it \u2014 click "
                                                      u"\u201CRestart App\u201D"),
        TextStyle::Style::callout, orange, m_hint);
    // The icon's accessible name repeats the hint text.
    hintIcon->setAccessibleName(hintText->text());
    hintRow->addWidget(hintText, 1);
    column->addWidget(m_hint);

    auto* row = new QHBoxLayout;
    m_skip = new QPushButton(DesktopTerms::text(u"Skip for now"), footer);
    m_skip->setToolTip(
        DesktopTerms::text(u"You can skip this, but capturing will not work until Screen Recording is granted"));
    // Skip never takes Return; Start and Restart App are made default in updateFromModel().
    m_skip->setAutoDefault(false);
    m_start = new QPushButton(DesktopTerms::text(u"Start"), footer);
    // Both buttons exist throughout; updateFromModel() shows exactly one of them.
    m_restart = new QPushButton(DesktopTerms::text(u"Restart App"), footer);
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_start, 0, Qt::AlignVCenter);
    row->addWidget(m_restart, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // Shared by Skip and Start; an empty finish action does nothing.
    const auto finish = [this] {
        if (m_actions.finish)
            m_actions.finish();
    };
    connect(m_skip, &QPushButton::clicked, this, finish);
    connect(m_start, &QPushButton::clicked, this, finish);
    connect(m_restart, &QPushButton::clicked, this, [this] {
        if (m_actions.restart)
            m_actions.restart();
    });
    return footer;
}

OnboardingPermissionCard* OnboardingView::card(OnboardingPermissionKind kind) const
{
    // A linear search over the cards; nullptr when no card has the kind.
    for (OnboardingPermissionCard* card : m_cards) {
        if (card->item().kind == kind)
            return card;
    }
    return nullptr;
}

QPushButton* OnboardingView::defaultButton() const
{
    // isVisibleTo(this) instead of isVisible(), so the answer holds also while the window itself
    // is hidden.
    return m_restart->isVisibleTo(this) ? m_restart : m_start;
}

void OnboardingView::pressDefaultButton()
{
    QPushButton* button = defaultButton();
    // A disabled button is not clicked, so Return does nothing while Start waits for capture
    // access.
    if (button->isEnabled())
        button->click();
}

void OnboardingView::updateFromModel()
{
    const QList<OnboardingItem> items = m_model->items();
    // Bounded by the shorter list, so a length mismatch never indexes past either end.
    for (qsizetype i = 0; i < items.size() && i < m_cards.size(); ++i)
        m_cards[i]->setItem(items[i]);

    // For example, requested true and granted false gives the hint and an enabled Restart App;
    // requested false and granted false gives a disabled Start; granted true gives an enabled
    // Start without the hint.
    const OnboardingFooter footer
        = OnboardingFooter::state(m_model->requestedScreenRecording(), m_model->screenRecordingGranted());
    m_hint->setVisible(footer.restartHintShown);
    const bool restart = footer.button == OnboardingFooter::Button::restartApp;
    m_restart->setVisible(restart);
    m_start->setVisible(!restart);
    QPushButton* shown = restart ? m_restart : m_start;
    shown->setEnabled(footer.buttonEnabled);
    // Only the visible button becomes the default.
    shown->setDefault(true);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show starts polling; startPolling() replaces a running timer, so repeated shows keep
    // only one.
    m_model->startPolling();
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding stops the timer; a read already running still applies its result.
    m_model->stopPolling();
}
