#pragma once

#include "platform/OpenPanel.h"

// The open panel as a Qt file dialog.
class QtOpenPanel : public OpenPanel {
public:
    std::optional<QString> runModal(const OpenPanelRequest& request) override;
};
