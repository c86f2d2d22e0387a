#include "platform/fake/FakeOpenPanel.h"

std::optional<QString> FakeOpenPanel::runModal(const OpenPanelRequest& request)
{
    shown.push_back(request);
    if (answers.empty())
        return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}
