/*
 * Builds the colour popover and runs it: a grid of round swatches taken from swatches(), then a
 * row with a preview of the drawing colour, the hex field, an apply button and a copy button.
 * Picking a swatch, or applying a code read by colorFromHex(), sets the view model's drawing
 * colour and rewrites the field in canonical form through hexString(). The view model's
 * drawingColorChanged signal drives refresh(), which updates the swatch marks and the preview. The
 * field text is set only on show, on apply and on pick. Each hide emits closed().
 */
#include "Editor/ColorPickerPopover.h"

#include "Editor/ColorSwatch.h"
#include "Editor/EditorIcons.h"
#include "Editor/EditorViewModel.h"
#include "Editor/SystemColor.h"
#include "platform/Clipboard.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The inner width is popoverWidth minus two paddings: 300 − 24 = 276.
constexpr int padding = 12;
constexpr int rowSpacing = 12;
constexpr int swatchSpacing = 8;
// 276 points of inner width hold seven swatch columns of at least 30 points with 8 between.
constexpr int swatchColumns = 7;
constexpr int swatchDiameter = 26;
constexpr int currentDiameter = 24;
constexpr int hexFieldWidth = 110;

// The digit value of an upper-case hexadecimal digit, or -1.
int hexDigit(QChar c)
{
    // Only upper case is accepted, because colorFromHex upper-cases its text before calling this.
    // For example, 'C' gives 12 and 'c' gives -1.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

ColorPickerPopover::ColorPickerPopover(EditorViewModel& viewModel, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_viewModel(viewModel)
    , m_clipboard(clipboard)
{
    // Qt::Popup closes the widget on a click outside it, and WA_DeleteOnClose then deletes it, so
    // every opening needs a new instance.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(rowSpacing);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(swatchSpacing);
    grid->setVerticalSpacing(swatchSpacing);
    // Twelve colours in seven columns fill two rows. Index i goes to row i / 7 and column i % 7,
    // so index 8 lands at row 1, column 1, and the second row holds five swatches.
    for (qsizetype i = 0; i < swatches().size(); ++i) {
        const QColor color = swatches().at(i);
        auto* swatch = new ColorSwatch(color, swatchDiameter, this);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        swatch->setToolTip(QStringLiteral("Pick color ") + hexString(color));
        swatch->setAccessibleName(swatch->toolTip());
        // Each button captures its own colour by value, so a click picks exactly the colour that
        // button shows.
        connect(swatch, &QAbstractButton::clicked, this, [this, color] { pick(color); });
        grid->addWidget(swatch, int(i / swatchColumns), int(i % swatchColumns), Qt::AlignCenter);
        m_swatchButtons.append(swatch);
    }
    column->addLayout(grid);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_current = new ColorSwatch(m_viewModel.drawingColor(), currentDiameter, this);
    m_current->setToolTip(QStringLiteral("Current color"));
    m_current->setAccessibleName(m_current->toolTip());
    m_current->setFixedSize(currentDiameter, currentDiameter);
    row->addWidget(m_current, 0, Qt::AlignVCenter);

    m_hexField = new QLineEdit(this);
    m_hexField->setObjectName(QStringLiteral("hexField"));
    m_hexField->setPlaceholderText(QStringLiteral("#RRGGBB"));
    m_hexField->setFixedWidth(hexFieldWidth);
    // The system fixed-width font, set to this widget's point size so the code matches the
    // surrounding text in size.
    QFont monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospace.setPointSizeF(font().pointSizeF());
    m_hexField->setFont(monospace);
    m_hexField->setToolTip(QStringLiteral("Type a HEX color code and press Return to apply it"));
    m_hexField->setAccessibleName(QStringLiteral("HEX color code"));
    // Return in the field and the apply button both run applyHex().
    connect(m_hexField, &QLineEdit::returnPressed, this, &ColorPickerPopover::applyHex);
    row->addWidget(m_hexField, 0, Qt::AlignVCenter);

    const QColor symbolColor = palette().color(QPalette::ButtonText);
    m_applyButton = new QToolButton(this);
    m_applyButton->setObjectName(QStringLiteral("applyHexButton"));
    m_applyButton->setAutoRaise(true);
    m_applyButton->setIcon(EditorIcons::icon(QStringLiteral("arrow.down.circle"), symbolColor));
    m_applyButton->setToolTip(QStringLiteral("Apply the HEX code you typed"));
    m_applyButton->setAccessibleName(m_applyButton->toolTip());
    connect(m_applyButton, &QToolButton::clicked, this, &ColorPickerPopover::applyHex);
    row->addWidget(m_applyButton, 0, Qt::AlignVCenter);

    m_copyButton = new QToolButton(this);
    m_copyButton->setObjectName(QStringLiteral("copyHexButton"));
    m_copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyButton->setToolTip(QStringLiteral("Copy the current HEX color code to the clipboard"));
    connect(m_copyButton, &QToolButton::clicked, this, &ColorPickerPopover::copyHex);
    row->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);

    // Gives the copy button its first label and icon, so it must come after m_copyButton is
    // created. refresh() likewise needs the swatches and m_current to exist, and it sets the first
    // marks and the preview colour.
    setCopiedFeedback(false);
    connect(&m_viewModel, &EditorViewModel::drawingColorChanged, this, &ColorPickerPopover::refresh);
    refresh();
}

const QList<QColor>& ColorPickerPopover::swatches()
{
    static const QList<QColor> colors { SystemColor::red(), SystemColor::orange(), SystemColor::yellow(),
        SystemColor::green(), SystemColor::mint(), SystemColor::teal(), SystemColor::blue(), SystemColor::indigo(),
        SystemColor::purple(), SystemColor::pink(), SystemColor::black(), SystemColor::white() };
    return colors;
}

QString ColorPickerPopover::hexString(const QColor& color)
{
    // An invalid colour is written as black. The lambda clamps each component to 0…1, scales it
    // and rounds: 0.5 × 255 = 127.5 rounds to 128, written as "80".
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    auto pair = [](double component) {
        const long value = std::lround(std::clamp(component, 0.0, 1.0) * 255);
        return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    };
    return QLatin1Char('#') + pair(rgb.redF()) + pair(rgb.greenF()) + pair(rgb.blueF());
}

std::optional<QColor> ColorPickerPopover::colorFromHex(const QString& text)
{
    // For example, " #1a2b3c " becomes "1A2B3C", value 0x1A2B3C, which gives red 26, green 43 and
    // blue 60.
    QString code = text.trimmed().toUpper();
    // Only one "#" goes; a second one stays and spoils the code.
    if (code.startsWith(QLatin1Char('#')))
        code.remove(0, 1);
    if (code.size() != 6)
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    // With a sign, only five digits follow, because the length was checked after the "#" was
    // dropped. "+FFFFF" gives 0x0FFFFF (red 15, green 255, blue 255), and "-00000" gives black.
    if (code[0] == QLatin1Char('+') || code[0] == QLatin1Char('-')) {
        negative = code[0] == QLatin1Char('-');
        i = 1;
    }
    quint32 value = 0;
    for (; i < code.size(); ++i) {
        const int digit = hexDigit(code[i]);
        if (digit < 0)
            return std::nullopt;
        // There are six digits at most, so value stays below 2^24 and cannot overflow a quint32.
        value = value * 16 + quint32(digit);
    }
    // An unsigned number takes a minus sign only in front of zero.
    if (negative && value != 0)
        return std::nullopt;
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

void ColorPickerPopover::showBelow(QWidget* anchor)
{
    m_anchor = anchor;
    // Lays out first, so the size used for centring is final. An anchor 40 wide and a popover 300
    // wide give x = 20 − 150 = −130 from the anchor's left edge.
    adjustSize();
    QPoint position = anchor->mapToGlobal(QPoint(anchor->width() / 2 - this->width() / 2, anchor->height()));
    // Kept on the anchor's screen when the button sits near its edge.
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Clamped between the screen's left edge and the last x at which the popover still fits,
        // for example 1920 − 300 = 1620 on a screen running from 0 to 1919. std::max keeps the
        // upper bound from falling below the lower one on a screen narrower than the popover, as
        // std::clamp requires.
        position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() + 1 - this->width())));
    }
    move(position);
    show();
}

QString ColorPickerPopover::hexText() const
{
    return m_hexField->text();
}

void ColorPickerPopover::applyHex()
{
    // On success the field is rewritten in canonical form, so "1a2b3c" reads "#1A2B3C" afterwards.
    if (const std::optional<QColor> color = colorFromHex(m_hexField->text())) {
        m_viewModel.setDrawingColor(*color);
        m_hexField->setText(hexString(*color));
    } else {
        // A code that is not one is not reported: the field shows the current colour again.
        m_hexField->setText(hexString(m_viewModel.drawingColor()));
    }
}

void ColorPickerPopover::copyHex()
{
    m_clipboard.setText(hexString(m_viewModel.drawingColor()));
    setCopiedFeedback(true);
    // Every copy ends the feedback 1.2 s after itself, so an earlier copy may end a later one's.
    QTimer::singleShot(copiedFeedbackMilliseconds, this, [this] { setCopiedFeedback(false); });
}

void ColorPickerPopover::pick(const QColor& color)
{
    m_viewModel.setDrawingColor(color);
    // Rewrites the field as well, so any code that was typed but not applied is replaced.
    m_hexField->setText(hexString(color));
}

void ColorPickerPopover::setCopiedFeedback(bool copied)
{
    m_copiedFeedback = copied;
    // The icon is tinted with the palette's button-text colour, read again on every change.
    const QColor symbolColor = palette().color(QPalette::ButtonText);
    m_copyButton->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy HEX"));
    m_copyButton->setIcon(
        EditorIcons::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), symbolColor));
}

void ColorPickerPopover::refresh()
{
    const QColor current = m_viewModel.drawingColor();
    // A swatch is marked when its colour compares equal to the drawing colour. The hex field is
    // not touched here, so a colour change made elsewhere while the popover is open leaves the
    // field's text as it was.
    for (ColorSwatch* swatch : m_swatchButtons)
        swatch->setMarked(swatch->color() == current);
    m_current->setColor(current);
}

void ColorPickerPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field is filled from the drawing colour each time the popover shows.
    m_hexField->setText(hexString(m_viewModel.drawingColor()));
}

void ColorPickerPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A popup hides on an outside click as well as on close, so listeners learn of every ending
    // through this signal.
    Q_EMIT closed();
}

void ColorPickerPopover::mousePressEvent(QMouseEvent* event)
{
    // A press on the colour button closes the popover and must not reach the button, which
    // would open it again at once.
    if (!rect().contains(event->position().toPoint()) && m_anchor
        && m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint())))
        setAttribute(Qt::WA_NoMouseReplay);
    // The press is passed on in every case: the attribute only stops Qt from replaying the closing
    // press to the widget under the cursor. m_anchor is a QPointer, so a destroyed anchor reads as
    // null and that test is skipped.
    QWidget::mousePressEvent(event);
}
