/*
 * Records each alert request, then returns the next scripted answer, or 0 when none is left.
 */
#include "platform/fake/FakeAlertPresenter.h"

#include "platform/fake/ScriptedAnswers.h"

int FakeAlertPresenter::runModal(const AlertRequest& request)
{
    shown.push_back(request);
    return ScriptedAnswers::next(answers, 0);
}
