#pragma once

#include <QString>
#include <exception>
#include <string>

// Base of every error the program throws: carries the text a user is shown.
class AppError : public std::exception {
public:
    AppError() = default;
    explicit AppError(QString description)
        : m_description(std::move(description))
    {
    }

    virtual QString localizedDescription() const { return m_description; }

    const char* what() const noexcept override
    {
        m_what = localizedDescription().toStdString();
        return m_what.c_str();
    }

private:
    QString m_description;
    mutable std::string m_what;
};

// The text a user is shown for any exception: an AppError's own, else what() as it stands.
inline QString describeError(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->localizedDescription();
    return QString::fromLocal8Bit(error.what());
}

// Thrown when an asynchronous operation is abandoned; callers treat it as "nothing happened".
class CancellationError : public AppError {
public:
    CancellationError()
        : AppError(QStringLiteral("The operation was cancelled."))
    {
    }
};
