#pragma once

#include "base/AppError.h"

// The errors every capture operation throws; only the description is given to users.
class CaptureError : public AppError {
public:
    enum class Kind { captureFailed, noScreenPermission, displayNotFound, invalidSelection };

    static CaptureError captureFailed(const QString& message);
    static CaptureError noScreenPermission();
    static CaptureError displayNotFound();
    static CaptureError invalidSelection();

    Kind kind() const { return m_kind; }
    // The payload of captureFailed; empty for the other kinds.
    QString message() const { return m_message; }

    friend bool operator==(const CaptureError& a, const CaptureError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    CaptureError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
};
