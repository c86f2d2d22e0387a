#include "platform/fake/FakeSavePanel.h"

std::optional<QString> FakeSavePanel::runModal(const SavePanelRequest& request)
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
