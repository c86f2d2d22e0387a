/*
 * Supplies the compiled-in information dictionary, built from build-configuration values, plus a
 * test override that main() prefers whenever one is set. The override lives in a function-local
 * static, so setting or clearing it takes effect on the next main() call.
 */
#include "platform/BundleInfo.h"

#include "BuildConfig.h"

namespace {

std::optional<BundleInfo>& overrideInfo()
{
    static std::optional<BundleInfo> info;
    return info;
}

} // namespace

BundleInfo BundleInfo::compiledIn()
{
    return BundleInfo(QVariantMap {
        { displayNameKey, QStringLiteral("BrimlowDesktop") },
        { nameKey, QStringLiteral("BrimlowDesktop") },
        { shortVersionKey, QStringLiteral(BRIMLOW_VERSION) },
        { buildKey, QStringLiteral(BRIMLOW_BUILD_NUMBER) },
        { identifierKey, QStringLiteral(BRIMLOW_BUNDLE_IDENTIFIER) },
        // Updates stay off until a build is given a feed and the key that signs it.
        { updateFeedKey, QStringLiteral(BRIMLOW_UPDATE_FEED_URL) },
        { updatePublicKeyKey, QStringLiteral(BRIMLOW_UPDATE_PUBLIC_KEY) },
    });
}

const BundleInfo& BundleInfo::main()
{
    if (overrideInfo())
        return *overrideInfo();
    // Built once, on the first call that finds no override.
    static const BundleInfo info = compiledIn();
    return info;
}

void BundleInfo::setMainForTesting(std::optional<BundleInfo> info)
{
    overrideInfo() = std::move(info);
}

std::optional<QString> BundleInfo::string(const QString& key) const
{
    // A missing key gives an invalid QVariant, which fails the type check, so both absent and
    // non-string values yield nullopt.
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}
