#pragma once

#include "platform/AlertPresenter.h"

// Alerts as application-modal Qt message boxes.
class QtAlertPresenter : public AlertPresenter {
public:
    int runModal(const AlertRequest& request) override;
};
