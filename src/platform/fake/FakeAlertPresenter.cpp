#include "platform/fake/FakeAlertPresenter.h"

int FakeAlertPresenter::runModal(const AlertRequest& request)
{
    shown.push_back(request);
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}
