#pragma once

#include "platform/OpenPanel.h"

#include <deque>
#include <vector>

// Scriptable stand-in for tests.
class FakeOpenPanel : public OpenPanel {
public:
    std::vector<OpenPanelRequest> shown;
    std::deque<QString> answers; // an empty answer, or none left, cancels

    std::optional<QString> runModal(const OpenPanelRequest& request) override;
};
