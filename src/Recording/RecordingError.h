#pragma once

#include "base/AppError.h"

// An error of the recording engine or its microphone, with the domain and code that
// callers and logs tell them apart by.
class RecordingError : public AppError {
public:
    static inline const QString engineDomain = QStringLiteral("RecordingEngine");
    static inline const QString microphoneDomain = QStringLiteral("MicrophoneCapture");

    RecordingError(QString domain, QString description, int code = 1)
        : AppError(std::move(description))
        , m_domain(std::move(domain))
        , m_code(code)
    {
    }

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }

private:
    QString m_domain;
    int m_code;
};
