/*
 * The constructor saves each variable's previous value and whether it was set, creates the
 * matching directory under the temporary directory, and points the variable at it. The destructor
 * puts back the saved values and unsets the rest.
 */
#include "TemporaryHome.h"

#include <QDir>

const char* const TemporaryHome::variables[]
    = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_PICTURES_DIR" };

TemporaryHome::TemporaryHome()
{
    const QString base = m_dir.path();
    const QString values[]
        = { base, base + "/.config", base + "/.local/share", base + "/.cache", base + "/runtime", base + "/Pictures" };
    // The index matches variables, values, m_had and m_saved entry for entry.
    for (int i = 0; i < 6; ++i) {
        m_had[i] = qEnvironmentVariableIsSet(variables[i]);
        m_saved[i] = qgetenv(variables[i]);
        QDir().mkpath(values[i]);
        qputenv(variables[i], values[i].toLocal8Bit());
    }
    // The runtime directory is made accessible to its owner only.
    QFile::setPermissions(base + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TemporaryHome::~TemporaryHome()
{
    for (int i = 0; i < 6; ++i) {
        if (m_had[i])
            qputenv(variables[i], m_saved[i]);
        else
            qunsetenv(variables[i]);
    }
}
