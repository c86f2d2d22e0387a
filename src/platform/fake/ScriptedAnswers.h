#pragma once

#include <QString>

#include <deque>
#include <optional>

// How the fake dialogs read the answers a test scripted for them, in order.
namespace ScriptedAnswers {

// The next answer, taken off the script; `whenNoneLeft` once the script has run out.
template <typename T> T next(std::deque<T>& answers, T whenNoneLeft)
{
    if (answers.empty())
        return whenNoneLeft;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

// A file panel's answer: an empty one, or none left, cancels.
inline std::optional<QString> nextPath(std::deque<QString>& answers)
{
    QString answer = next(answers, QString());
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

} // namespace ScriptedAnswers
