#include "SettingsWindow/HotkeyRecorderView.h"

#include "Hotkeys/HotkeyManager.h"
#include "Settings/KeyDisplay.h"
#include "SettingsWindow/SettingsForm.h"
#include "platform/EventModifierFlags.h"
#include "platform/KeyboardEvents.h"
#include "platform/SystemBeep.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr quint32 deleteKey = 51;
constexpr quint32 forwardDeleteKey = 117;
constexpr quint32 escapeKey = 53;

// A screen reader reads the field's text as its value, and a GUI robot presses it like a
// click; without this a custom-drawn widget would be silent and inoperable to both.
class RecorderAccessible : public QAccessibleWidget {
public:
    explicit RecorderAccessible(HotkeyRecorderView* view)
        : QAccessibleWidget(view, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value || t == QAccessible::Description)
            return recorder()->displayText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            recorder()->toggleRecording();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    HotkeyRecorderView* recorder() const { return static_cast<HotkeyRecorderView*>(widget()); }
};

QAccessibleInterface* recorderAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("HotkeyRecorderView") && object && object->isWidgetType())
        return new RecorderAccessible(static_cast<HotkeyRecorderView*>(object));
    return nullptr;
}

} // namespace

HotkeyRecorderView::HotkeyRecorderView(QWidget* parent)
    : QWidget(parent)
    , m_beep(&SystemBeep::play)
    , m_currentModifierFlags(&KeyboardEvents::currentModifierFlags)
{
    static const bool factoryInstalled = (QAccessible::installFactory(&recorderAccessible), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    if (m_isRecording && m_hotkeys)
        m_hotkeys->resume();
}

void HotkeyRecorderView::setBinding(const std::optional<HotkeyBinding>& binding)
{
    m_binding = binding;
    update();
}

void HotkeyRecorderView::toggleRecording()
{
    setRecording(!m_isRecording);
}

void HotkeyRecorderView::setRecording(bool recording)
{
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    if (m_hotkeys) {
        if (recording)
            m_hotkeys->suspend();
        else
            m_hotkeys->resume();
    }
    update();
    QAccessibleValueChangeEvent change(this, displayText());
    QAccessible::updateAccessibility(&change);
}

QString HotkeyRecorderView::heldModifiersText() const
{
    const quint64 held = m_currentModifierFlags ? m_currentModifierFlags() : 0;
    return KeyDisplay::modifierString(KeyDisplay::carbonFlags(held));
}

QString HotkeyRecorderView::displayText() const
{
    if (m_isRecording)
        return QStringLiteral("Press the new shortcut\u2026 ") + heldModifiersText();
    if (!m_binding)
        return QStringLiteral("Not set \u2014 click to record");
    return KeyDisplay::bindingText(m_binding->keyCode, m_binding->modifiers);
}

bool HotkeyRecorderView::event(QEvent* event)
{
    if (m_isRecording) {
        // Every key is the shortcut being recorded: no window shortcut and no focus move
        // (Tab) may take it first.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

void HotkeyRecorderView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    toggleRecording();
    event->accept();
}

void HotkeyRecorderView::keyPressEvent(QKeyEvent* event)
{
    if (!m_isRecording) {
        // Space or Return on the focused field starts recording, as a click does, so the
        // keyboard alone can change a shortcut.
        if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
            event->accept();
            setRecording(true);
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (KeyboardEvents::isModifierKey(*event)) {
        // The prompt shows the modifier keys held now.
        update();
        return;
    }
    recordingKeyPressed(*event);
}

void HotkeyRecorderView::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_isRecording) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    update();
}

void HotkeyRecorderView::recordingKeyPressed(const QKeyEvent& event)
{
    const std::optional<quint32> code = KeyboardEvents::virtualKeyCode(event);
    if (code == deleteKey || code == forwardDeleteKey) {
        setRecording(false);
        if (m_onChange)
            m_onChange(std::nullopt);
        return;
    }
    if (code == escapeKey) {
        setRecording(false);
        return;
    }
    const quint32 mask = KeyDisplay::carbonFlags(EventModifierFlags::fromQt(event.modifiers()));
    // A key that cannot be stored (it has no code) is refused like one without a modifier.
    if ((mask & ~HotkeyBinding::shiftMask) == 0 || !code) {
        if (m_beep)
            m_beep();
        return;
    }
    setRecording(false);
    if (m_onChange)
        m_onChange(HotkeyBinding { *code, mask, true });
}

void HotkeyRecorderView::hideEvent(QHideEvent* event)
{
    // A hidden field gets no keys, and our shortcuts must not stay suspended behind it.
    setRecording(false);
    QWidget::hideEvent(event);
}

void HotkeyRecorderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QPalette& colours = palette();
    QColor fill = colours.color(QPalette::Base);
    if (m_isRecording) {
        fill = colours.color(QPalette::Highlight);
        fill.setAlphaF(0.18);
    }
    painter.fillPath(path, fill);
    painter.setPen(QPen(colours.color(QPalette::Mid), 1));
    painter.drawPath(path);

    QFont font = QWidget::font();
    QColor colour = colours.color(QPalette::Text);
    if (m_isRecording) {
        font = SettingsForm::smallFont();
        colour = colours.color(QPalette::Highlight);
    } else if (!m_binding) {
        font = SettingsForm::smallFont();
        colour = SettingsForm::secondaryTextColor();
    } else {
        font.setWeight(QFont::Medium);
    }
    // Written out, four held modifiers make the prompt wider than the field: the text gets
    // smaller rather than losing the modifiers at its ends, and is cut in the middle last.
    QString text = displayText();
    const qreal room = width() - 8;
    const qreal smallest = font.pointSizeF() * 0.7;
    while (QFontMetricsF(font).horizontalAdvance(text) > room && font.pointSizeF() - 0.5 >= smallest)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) > room) {
        // The held modifiers are what the prompt is for: its words give way first.
        const QString held = m_isRecording ? heldModifiersText() : QString();
        const QString words = text.left(text.size() - held.size());
        text = metrics.elidedText(words, Qt::ElideRight, room - metrics.horizontalAdvance(held)) + held;
    }
    painter.setFont(font);
    painter.setPen(colour);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const QPointF origin((width() - size.width()) * 0.5, (height() - size.height()) * 0.5 + metrics.ascent());
    painter.drawText(origin, text);
}
