#pragma once

#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders at a fresh temporary directory for the test's life,
// so no test reads or writes the user's real configuration.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();

    QString path() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/.config"); }
    QString file(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    // Every variable this class sets, for starting child processes in the same world.
    static const char* const variables[];

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[6];
    bool m_had[6] = {};
};
