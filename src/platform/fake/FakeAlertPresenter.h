#pragma once

#include "platform/AlertPresenter.h"

#include <deque>
#include <vector>

// Scriptable stand-in for tests.
class FakeAlertPresenter : public AlertPresenter {
public:
    std::vector<AlertRequest> shown;
    std::deque<int> answers; // answered in order; the first button when none is left

    int runModal(const AlertRequest& request) override;
};
