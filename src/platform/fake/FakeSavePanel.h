#pragma once

#include "platform/SavePanel.h"

#include <deque>
#include <vector>

// Scriptable stand-in for tests.
class FakeSavePanel : public SavePanel {
public:
    std::vector<SavePanelRequest> shown;
    std::deque<QString> answers; // an empty answer, or none left, cancels

    std::optional<QString> runModal(const SavePanelRequest& request) override;
};
