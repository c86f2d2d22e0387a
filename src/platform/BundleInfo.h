#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The application's information dictionary, compiled in. Keys follow the names other
// parts of the program look up ("CFBundleDisplayName", "CFBundleShortVersionString", …).
class BundleInfo {
public:
    static inline const QString displayNameKey = QStringLiteral("CFBundleDisplayName");
    static inline const QString nameKey = QStringLiteral("CFBundleName");
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString buildKey = QStringLiteral("CFBundleVersion");
    static inline const QString identifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString updateFeedKey = QStringLiteral("SUFeedURL");
    static inline const QString updatePublicKeyKey = QStringLiteral("SUPublicEDKey");

    explicit BundleInfo(QVariantMap values)
        : m_values(std::move(values))
    {
    }

    // The running program's dictionary; tests may substitute their own.
    static const BundleInfo& main();
    static void setMainForTesting(std::optional<BundleInfo> info);
    static BundleInfo compiledIn();

    QVariant value(const QString& key) const { return m_values.value(key); }
    // The value only when it is a string.
    std::optional<QString> string(const QString& key) const;

    std::optional<QString> bundleIdentifier() const { return string(identifierKey); }

private:
    QVariantMap m_values;
};
