/*
 * Shows an elided copy of the full text, recomputed on every text change and resize, while the
 * accessible name always holds the whole text.
 */
#include "UI/MiddleElidedLabel.h"

#include <QResizeEvent>

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // An ignored horizontal policy lets layouts make the label narrower than its text; plain text
    // keeps the elided string from being read as rich text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void MiddleElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    elide();
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

QSize MiddleElidedLabel::sizeHint() const
{
    // Asks for the full text's width, so the label is as wide as its text when space allows.
    return QSize(fontMetrics().horizontalAdvance(m_fullText), fontMetrics().height());
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide()
{
    // elidedText returns the text unchanged when it fits the contents width, which excludes
    // margins.
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, contentsRect().width()));
}
