#pragma once

#include "Onboarding/OnboardingItem.h"
#include "Onboarding/OnboardingPermissionKind.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class PermissionService;
class QTimer;

// The live state of the three permissions behind the walkthrough, and what pressing a card's
// button does. Main thread only, except for the questions to the X and sound servers of a poll
// tick and of a microphone request, which are asked on a worker thread; their answers are
// handled on the main thread.
class OnboardingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY screenRecordingGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY microphoneGrantedChanged)
    Q_PROPERTY(bool requestedScreenRecording READ requestedScreenRecording NOTIFY requestedScreenRecordingChanged)

public:
    static constexpr int pollIntervalMs = 1000;

    // Reads the three states, in card order.
    explicit OnboardingModel(PermissionService& permissions, QObject* parent = nullptr);
    ~OnboardingModel() override;

    bool screenRecordingGranted() const { return m_screenRecordingGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool microphoneGranted() const { return m_microphoneGranted; }
    // The Screen Recording card was pressed once in this process; never goes back.
    bool requestedScreenRecording() const { return m_requestedScreenRecording; }

    // The three cards, in order, from the current state.
    QList<OnboardingItem> items() const;

    // Re-reads all three states; each is announced, changed or not.
    void refresh();
    // A card's button: asks for the permission, and opens its settings page when that fails.
    void act(OnboardingPermissionKind kind);

    // Re-reads the states every second from a second on; replaces a running poll, so there is
    // never more than one. The reads of a tick talk to the X and sound servers, so they run on a
    // worker thread; the new states are assigned on the main thread as refresh() does.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return m_timer != nullptr; }

Q_SIGNALS:
    void screenRecordingGrantedChanged();
    void accessibilityGrantedChanged();
    void microphoneGrantedChanged();
    void requestedScreenRecordingChanged();
    // A microphone request has been answered and its consequences handled (for tests and the view).
    void microphoneRequestFinished();

private:
    struct States {
        bool screenRecording;
        bool accessibility;
        bool microphone;
    };
    static States read(PermissionService& permissions);
    void apply(const States& states);
    void poll();
    void requestMicrophone();
    void assign(bool& member, bool value, void (OnboardingModel::*changed)());

    PermissionService& m_permissions;
    bool m_screenRecordingGranted = false;
    bool m_accessibilityGranted = false;
    bool m_microphoneGranted = false;
    bool m_requestedScreenRecording = false;
    std::unique_ptr<QTimer> m_timer;
    // A tick's reads are still on their way; a slow server never piles up reads.
    bool m_pollInFlight = false;
};
