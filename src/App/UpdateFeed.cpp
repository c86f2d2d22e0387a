/*
 * Turns a fetched feed document into a trusted release. The envelope is parsed and its payload and
 * signature are base64-decoded. The signature is checked against the configured key, and only then
 * is the payload read as release JSON and its version and download address checked. A key or
 * signature mismatch throws badSignature, and every other malformed step throws the same
 * unreadable error.
 */
#include "App/UpdateFeed.h"

#include "platform/SignatureVerifier.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace {

// A value that is not a string, or text that is not strict base64, gives nothing.
std::optional<QByteArray> base64(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const auto decoded
        = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QList<qint64>> versionParts(const QString& version)
{
    // Each part is one to nine digits, so toLongLong below cannot overflow qint64. "1.2.0" gives
    // [1, 2, 0], while "1.", "v1.2" and "1.2-beta" give nothing.
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    if (!form.match(version).hasMatch())
        return std::nullopt;
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.')))
        parts << part.toLongLong();
    return parts;
}

[[noreturn]] void unreadable()
{
    throw UpdateFeedError(
        UpdateFeedError::Kind::unreadable, QStringLiteral("The update information could not be read."));
}

} // namespace

UpdateRelease UpdateFeed::verifiedRelease(const QByteArray& document, const QString& publicKeyBase64)
{
    const QJsonDocument envelope = QJsonDocument::fromJson(document);
    if (!envelope.isObject())
        unreadable();
    const std::optional<QByteArray> payload = base64(envelope.object().value(QStringLiteral("payload")));
    const std::optional<QByteArray> signature = base64(envelope.object().value(QStringLiteral("signature")));
    if (!payload || !signature)
        unreadable();
    // The configured key is trimmed first, so surrounding whitespace is tolerated. A key that is
    // not strict base64 is reported as a bad signature, the same as a mismatch.
    const auto key
        = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || !SignatureVerifier::verifyEd25519(*key, *payload, *signature)) {
        throw UpdateFeedError(UpdateFeedError::Kind::badSignature,
            QStringLiteral("The update information is not signed with this application\u2019s key, "
                           "so it was ignored."));
    }

    // The payload is parsed only after its signature verifies.
    const QJsonDocument releaseDocument = QJsonDocument::fromJson(*payload);
    if (!releaseDocument.isObject())
        unreadable();
    const QJsonObject release = releaseDocument.object();
    UpdateRelease result;
    // Absent or non-string fields read as empty strings. "notes" may stay that way, but the
    // version and address must still pass the check below.
    result.version = release.value(QStringLiteral("version")).toString();
    result.downloadURL = QUrl(release.value(QStringLiteral("downloadURL")).toString(), QUrl::StrictMode);
    result.notes = release.value(QStringLiteral("notes")).toString();
    if (!versionParts(result.version) || !isSecureAddress(result.downloadURL))
        unreadable();
    return result;
}

bool UpdateFeed::isSecureAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void UpdateFeed::checkFeedAddress(const QUrl& url)
{
    if (!isSecureAddress(url))
        unreadable();
}

std::optional<int> UpdateFeed::compareVersions(const QString& a, const QString& b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter list is padded with zeros. "1.10" against "1.9" compares 1 with 1, then 10 with
    // 9, giving 1. "1.2" against "1.2.0" finds no difference and gives 0.
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const qint64 l = i < left->size() ? left->at(i) : 0;
        const qint64 r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}
