/*
 * Records revealed file lists and opened URLs in call order and counts activations.
 */
#pragma once

#include "platform/Workspace.h"

#include <vector>

// Scriptable stand-in for tests.
class FakeWorkspace : public Workspace {
public:
    std::vector<QStringList> revealed;
    std::vector<QUrl> opened;
    int activations = 0;

    void revealFiles(const QStringList& paths) override { revealed.push_back(paths); }
    // Every URL is recorded and reported as opened.
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    void activateApplication() override { ++activations; }
};
