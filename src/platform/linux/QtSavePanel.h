#pragma once

#include "platform/SavePanel.h"

// The save panel as a Qt file dialog.
class QtSavePanel : public SavePanel {
public:
    std::optional<QString> runModal(const SavePanelRequest& request) override;
};
