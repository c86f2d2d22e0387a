#pragma once

#include "Settings/HotkeyBinding.h"

#include <QWidget>

#include <functional>
#include <optional>

class HotkeyManager;

// A click-to-record shortcut field. A click starts recording and a second click stops it;
// Space or Return on the focused, idle field starts it too;
// while recording, the next key with Ctrl, Alt or Super becomes the new shortcut, Escape
// keeps the old one, Delete or Backspace clears it, and a key without those modifiers is
// refused with the alert sound. Our own global shortcuts are suspended while it records,
// because their grabs would take the very keys being recorded.
class HotkeyRecorderView : public QWidget {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const std::optional<HotkeyBinding>&)>;

    explicit HotkeyRecorderView(QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    std::optional<HotkeyBinding> binding() const { return m_binding; }
    void setBinding(const std::optional<HotkeyBinding>& binding);
    // Called with the new enabled binding, or with nothing when the shortcut is cleared.
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

    void setHotkeyManager(HotkeyManager* manager) { m_hotkeys = manager; }
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    void setCurrentModifierFlags(std::function<quint64()> source) { m_currentModifierFlags = std::move(source); }

    bool isRecording() const { return m_isRecording; }
    // Clicking does the same.
    void toggleRecording();
    // The text the field shows now.
    QString displayText() const;

    QSize sizeHint() const override { return QSize(180, 28); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setRecording(bool recording);
    void recordingKeyPressed(const QKeyEvent& event);
    QString heldModifiersText() const;

    std::optional<HotkeyBinding> m_binding;
    ChangeHandler m_onChange;
    bool m_isRecording = false;
    HotkeyManager* m_hotkeys = nullptr;
    std::function<void()> m_beep;
    std::function<quint64()> m_currentModifierFlags;
};
