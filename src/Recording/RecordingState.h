#pragma once

#include <QMetaType>
#include <QString>

// Where a recording stands, as the recording panel shows it. Equal kinds with equal
// payloads compare equal.
struct RecordingState {
    enum class Kind { idle, recording, finishing, finished, failed };

    Kind kind = Kind::idle;
    QString fileURL; // finished: the written file's path
    QString message; // failed: what the user is told

    static RecordingState idle() { return {}; }
    static RecordingState recording() { return { Kind::recording, {}, {} }; }
    static RecordingState finishing() { return { Kind::finishing, {}, {} }; }
    static RecordingState finished(QString path) { return { Kind::finished, std::move(path), {} }; }
    static RecordingState failed(QString message) { return { Kind::failed, {}, std::move(message) }; }

    // A new recording may start from here.
    bool isStartable() const { return kind == Kind::idle || kind == Kind::finished || kind == Kind::failed; }

    friend bool operator==(const RecordingState&, const RecordingState&) = default;
};

Q_DECLARE_METATYPE(RecordingState)
