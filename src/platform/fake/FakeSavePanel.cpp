/*
 * Records each request, then hands back the next scripted path, where an empty or missing answer
 * cancels.
 */
#include "platform/fake/FakeSavePanel.h"

#include "platform/fake/ScriptedAnswers.h"

std::optional<QString> FakeSavePanel::runModal(const SavePanelRequest& request)
{
    shown.push_back(request);
    return ScriptedAnswers::nextPath(answers);
}
