/*
 * Builds one page per capture phase in the constructor and stacks them in a QStackedLayout, so
 * later updates only rewrite texts and switch pages. Four of the controller's signals feed
 * refresh(), which updates the labels on every page whichever one is showing, then picks the page
 * for the current phase. latestPreviewChanged alone feeds refreshPreview(), which turns the newest
 * frame into a small rounded thumbnail. The ready and capturing pages each get a default button
 * through actionRow, and defaultButton() maps the current page to it for keyPressEvent here and
 * for the panel's event filter.
 */
#include "Scrolling/ScrollHUDView.h"

#include "Scrolling/ScrollCaptureController.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString previewHelp = QStringLiteral("Preview of the most recent captured frame");

// Word-wrapped plain text, so characters such as '<' in a window title appear as typed. `caption`
// scales the font to 85% (12 pt becomes 10.2 pt); `secondary` paints the text in the palette's
// placeholder colour.
QLabel* text(const QString& content, QWidget* parent, bool caption = false, bool secondary = false)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (caption) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

// The constructor later reaches this layout by casting layout() back to QVBoxLayout, so the layout
// made here must stay a QVBoxLayout.
QWidget* page(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return widget;
}

// A page's main action, its default button, beside "Cancel".
QPushButton* actionRow(
    QVBoxLayout* into, QWidget* page, const QString& title, std::function<void()> act, std::function<void()> cancel)
{
    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignVCenter);
    into->addLayout(row);
    auto* action = new QPushButton(title, page);
    // The returned button is the one defaultButton() hands out when Return is pressed.
    action->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), page);
    row->addWidget(action);
    row->addWidget(cancelButton);
    // The page is the connection context, so both callbacks are dropped if the page is destroyed.
    QObject::connect(action, &QPushButton::clicked, page, std::move(act));
    QObject::connect(cancelButton, &QPushButton::clicked, page, std::move(cancel));
    return action;
}

void colour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The symbol in front of a label, drawn at the label's text height.
QLabel* symbol(const QIcon& icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Taken from the new label's font at creation; a later font change does not resize the pixmap.
    const int side = label->fontMetrics().height();
    label->setPixmap(icon.pixmap(side, side));
    return label;
}

QIcon recordSymbol()
{
    // Drawn at 32×32 and scaled by QIcon::pixmap to the label's height. The ring's rect starts at
    // 2.5, so its 3-px pen stays inside the pixmap.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 3));
    painter.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    painter.setBrush(Qt::red);
    painter.drawEllipse(QRectF(9, 9, 14, 14));
    return QIcon(pixmap);
}

} // namespace

ScrollHUDView::ScrollHUDView(ScrollCaptureController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // Width stays between 360 and 420; refreshPreview sizes its thumbnail from the 420 maximum.
    setMinimumWidth(360);
    setMaximumWidth(420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    m_pages = new QStackedLayout;
    outer->addLayout(m_pages);
    // The stretch below the stacked pages keeps each page's content at the top of the panel.
    outer->addStretch();

    m_idlePage = page(this);
    static_cast<QVBoxLayout*>(m_idlePage->layout())
        ->addWidget(text(QStringLiteral("No target selected yet"), m_idlePage, false, true));

    m_readyPage = page(this);
    {
        auto* layout = static_cast<QVBoxLayout*>(m_readyPage->layout());
        layout->addWidget(targetSummarySection(m_readySummary));
        layout->addWidget(text(QStringLiteral("Click Start Scrolling Capture and the app scrolls the target window one "
                                              "step at a time, then stitches everything into one tall image when you "
                                              "stop"),
            m_readyPage, true, true));
        // Kept so that defaultButton() and startButton() can return it.
        m_start = actionRow(
            layout, m_readyPage, QStringLiteral("Start Scrolling Capture"), [this] { m_controller.start(); },
            [this] { m_controller.cancel(); });
    }

    m_capturingPage = page(this);
    {
        auto* layout = static_cast<QVBoxLayout*>(m_capturingPage->layout());
        layout->addWidget(targetSummarySection(m_capturingSummary));
        auto* countRow = new QHBoxLayout;
        countRow->setSpacing(6);
        countRow->addWidget(symbol(recordSymbol(), m_capturingPage));
        // Left empty here; refresh() fills in the segment count.
        m_count = text(QString(), m_capturingPage);
        colour(m_count, Qt::red);
        countRow->addWidget(m_count, 1);
        layout->addLayout(countRow);
        m_status = text(QString(), m_capturingPage, true, true);
        layout->addWidget(m_status);
        m_preview = new QLabel(m_capturingPage);
        m_preview->setToolTip(previewHelp);
        m_preview->setAccessibleName(previewHelp);
        // Caps the thumbnail row at previewMaximumHeight (120 px), the same height refreshPreview
        // scales to.
        m_preview->setMaximumHeight(previewMaximumHeight);
        layout->addWidget(m_preview);
        m_stop = actionRow(
            layout, m_capturingPage, QStringLiteral("Stop and Stitch"), [this] { m_controller.stopAndStitch(); },
            [this] { m_controller.cancel(); });
    }

    m_processingPage = page(this);
    {
        auto* layout = static_cast<QVBoxLayout*>(m_processingPage->layout());
        // Shared by the label and the spinner's accessible name, so both read the controller's
        // stitching status.
        const QString title = ScrollCaptureController::stitchingStatus;
        layout->addWidget(text(title, m_processingPage));
        auto* spinner = new QProgressBar(m_processingPage);
        // A 0..0 range turns QProgressBar into a busy indicator with no fixed progress.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setAccessibleName(title);
        layout->addWidget(spinner);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_processingPage);
        layout->addWidget(cancel, 0, Qt::AlignLeft);
        // This page has no default button, so Return does nothing while stitching.
        connect(cancel, &QPushButton::clicked, this, [this] { m_controller.cancel(); });
    }

    m_failedPage = page(this);
    {
        auto* layout = static_cast<QVBoxLayout*>(m_failedPage->layout());
        auto* messageRow = new QHBoxLayout;
        messageRow->setSpacing(6);
        messageRow->addWidget(
            symbol(style()->standardIcon(QStyle::SP_MessageBoxWarning), m_failedPage), 0, Qt::AlignTop);
        m_failure = text(QString(), m_failedPage);
        colour(m_failure, QColor(0xff, 0x95, 0x00));
        messageRow->addWidget(m_failure, 1);
        layout->addLayout(messageRow);
        m_close = new QPushButton(QStringLiteral("Close"), m_failedPage);
        layout->addWidget(m_close, 0, Qt::AlignLeft);
        // Close dismisses the error through the controller instead of cancelling a capture.
        connect(m_close, &QPushButton::clicked, this, [this] { m_controller.dismissError(); });
    }

    // The insertion order does not matter, because refresh() selects pages by widget, not by
    // index.
    for (QWidget* p : { m_idlePage, m_readyPage, m_capturingPage, m_processingPage, m_failedPage })
        m_pages->addWidget(p);

    connect(&m_controller, &ScrollCaptureController::phaseChanged, this, &ScrollHUDView::refresh);
    connect(&m_controller, &ScrollCaptureController::targetSummaryChanged, this, &ScrollHUDView::refresh);
    connect(&m_controller, &ScrollCaptureController::framesCollectedChanged, this, &ScrollHUDView::refresh);
    connect(&m_controller, &ScrollCaptureController::statusTextChanged, this, &ScrollHUDView::refresh);
    connect(&m_controller, &ScrollCaptureController::latestPreviewChanged, this, &ScrollHUDView::refreshPreview);
    // Fills the view once, so it matches the controller before any signal arrives.
    refresh();
    refreshPreview();
}

// Called once each for the ready and capturing pages; the new value label is written back through
// `summary`.
QWidget* ScrollHUDView::targetSummarySection(QLabel*& summary)
{
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(text(QStringLiteral("Target"), section, true, true));
    summary = text(QString(), section);
    QFont font = summary->font();
    font.setWeight(QFont::Medium);
    summary->setFont(font);
    layout->addWidget(summary);
    return section;
}

void ScrollHUDView::refresh()
{
    using Kind = ScrollCaptureController::Phase::Kind;
    const ScrollCaptureController::Phase phase = m_controller.phase();
    // An empty summary shows a dash, so the Target row never collapses to nothing.
    const QString summary
        = m_controller.targetSummary().isEmpty() ? QString(QChar(0x2014)) : m_controller.targetSummary();
    m_readySummary->setText(summary);
    m_capturingSummary->setText(summary);
    // For example, 3 frames reads "Capturing… 3 segments so far".
    m_count->setText(QString::fromUtf8("Capturing\u2026 %1 segments so far").arg(m_controller.framesCollected()));
    m_status->setText(m_controller.statusText());
    // Hidden while empty, so the capturing page has no blank gap; visibleTexts() skips it as well.
    m_status->setVisible(!m_controller.statusText().isEmpty());
    // Set on every refresh but seen only on the failed page.
    m_failure->setText(phase.message);
    switch (phase.kind) {
    case Kind::idle:
        m_pages->setCurrentWidget(m_idlePage);
        break;
    case Kind::ready:
        m_pages->setCurrentWidget(m_readyPage);
        break;
    case Kind::capturing:
        m_pages->setCurrentWidget(m_capturingPage);
        break;
    case Kind::processing:
        m_pages->setCurrentWidget(m_processingPage);
        break;
    case Kind::failed:
        m_pages->setCurrentWidget(m_failedPage);
        break;
    }
}

void ScrollHUDView::refreshPreview()
{
    const QImage image = m_controller.latestPreview();
    if (image.isNull()) {
        m_preview->clear();
        m_preview->hide();
        return;
    }
    // Drawn small once, so the panel never holds a second full-size copy of a frame.
    const int width = std::max(1, maximumWidth() - 32);
    const QImage small = image.scaled(width, previewMaximumHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPixmap pixmap(small.size());
    // Transparent so that the corners outside the rounded clip stay see-through.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(pixmap.rect()), 6, 6);
        painter.setClipPath(rounded);
        painter.drawImage(0, 0, small);
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        // The half-pixel inset puts the 1-px outline on pixel centres, so it draws crisp inside
        // the pixmap.
        painter.drawRoundedRect(QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    m_preview->setPixmap(pixmap);
    m_preview->show();
}

// Returns nullptr on the idle, processing and failed pages, so Return falls through there.
QPushButton* ScrollHUDView::defaultButton() const
{
    QWidget* current = m_pages->currentWidget();
    if (current == m_readyPage)
        return m_start;
    if (current == m_capturingPage)
        return m_stop;
    return nullptr;
}

// Labels come first in child order, then every button. Hidden labels and empty ones, such as a
// preview showing only a pixmap, are skipped.
QStringList ScrollHUDView::visibleTexts() const
{
    QStringList texts;
    for (QLabel* label : m_pages->currentWidget()->findChildren<QLabel*>()) {
        if (!label->isHidden() && !label->text().isEmpty())
            texts.append(label->text());
    }
    for (QPushButton* button : m_pages->currentWidget()->findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}

void ScrollHUDView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QPushButton* button = defaultButton()) {
            button->click();
            return;
        }
    }
    // With no default button, the key goes to QWidget's handling, which passes it on to the
    // parent.
    QWidget::keyPressEvent(event);
}
