/*
 * Builds the shared layout pieces of the settings tabs and the fonts and colours of their
 * secondary texts. page wraps a tab in a scroll area and returns the column that section adds
 * titled group boxes to. caption and warning make labels that go into those sections' forms. Sizes
 * come from the application font through scaled, so they follow the user's font settings.
 */
#include "SettingsWindow/SettingsForm.h"

#include "SettingsWindow/SettingsIcons.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Scales the application font whether its size is in points or pixels: 12 pt at 0.9 gives 10.8 pt,
// 13 px at 0.85 gives qRound(11.05) = 11 px, and qMax keeps a pixel result at least 1. A font with
// neither size set comes back unchanged.
QFont scaled(double factor)
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return font;
}

} // namespace

QVBoxLayout* SettingsForm::page(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable content widget follows the viewport's width; with the horizontal bar off, wide
    // rows must shrink or wrap rather than scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control: the area is no stop of its own (a silent one for a
    // screen reader), and it scrolls a focused control into view by itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll);
    // The returned layout belongs to the content widget, not the tab, so a stretch a caller
    // appends after its sections, as the Video tab does, keeps them packed at the top.
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(12, 12, 12, 12);
    sections->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return sections;
}

QFormLayout* SettingsForm::section(QVBoxLayout* page, const QString& header)
{
    // The group has no parent until addWidget puts it into the page's content widget; an empty
    // header gives a group box with no title.
    auto* group = new QGroupBox(header);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Each label stays beside its field rather than moving above it on narrow pages.
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    page->addWidget(group);
    return form;
}

QLabel* SettingsForm::caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(captionFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor());
    label->setPalette(palette);
    return label;
}

QWidget* SettingsForm::warning(const QString& text, double fontScale)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QFont font = scaled(fontScale);
    // The symbol's side is the warning font's line height, so icon and text match in size;
    // aligning it to the top keeps it on the first line when the text wraps.
    const int side = QFontMetrics(font).height();
    auto* symbol = new QLabel;
    symbol->setPixmap(SettingsIcons::icon(QStringLiteral("exclamationmark.triangle")).pixmap(side, side));
    symbol->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, orange());
    label->setPalette(palette);
    label->setAccessibleName(text);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return box;
}

QFont SettingsForm::captionFont()
{
    return scaled(0.9);
}

QFont SettingsForm::smallFont()
{
    return scaled(0.85);
}

QColor SettingsForm::secondaryTextColor()
{
    // Read from the application palette at the time of the call; a caption keeps the colour it was
    // made with.
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QColor SettingsForm::orange()
{
    // Darker than the accent orange so small text stays readable on a light window.
    return QColor(204, 102, 0);
}

QColor SettingsForm::green()
{
    return QColor(52, 199, 89);
}
