#pragma once

// What the walkthrough's footer shows. Once capture access was asked for and is still missing,
// the system may only report a grant to a fresh process, so the footer offers a restart in
// place of "Start".
struct OnboardingFooter {
    enum class Button { start, restartApp };

    bool restartHintShown;
    Button button;
    // "Restart App" is always enabled; "Start" only once capture access is there.
    bool buttonEnabled;

    static OnboardingFooter state(bool requestedScreenRecording, bool screenRecordingGranted)
    {
        if (requestedScreenRecording && !screenRecordingGranted)
            return { true, Button::restartApp, true };
        return { false, Button::start, screenRecordingGranted };
    }

    bool operator==(const OnboardingFooter&) const = default;
};
