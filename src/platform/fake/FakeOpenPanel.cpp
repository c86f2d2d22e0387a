/*
 * Records each request, then returns the next scripted path, or a cancel.
 */
#include "platform/fake/FakeOpenPanel.h"

#include "platform/fake/ScriptedAnswers.h"

std::optional<QString> FakeOpenPanel::runModal(const OpenPanelRequest& request)
{
    shown.push_back(request);
    return ScriptedAnswers::nextPath(answers);
}
