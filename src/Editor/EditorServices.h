#pragma once

class AlertPresenter;
class AppSettings;
class Clipboard;
class SavePanel;
class Workspace;

// The settings and platform services an editor uses to copy and save its image. system() wires
// the shared settings and the desktop's own services; tests pass fakes.
struct EditorServices {
    AppSettings& settings;
    Clipboard& clipboard;
    SavePanel& savePanel;
    AlertPresenter& alerts;
    Workspace& workspace;

    static EditorServices system();
};
