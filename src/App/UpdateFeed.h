#pragma once

#include "base/AppError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The signed update feed. The document at the feed address is a JSON object
//   {"payload": "<base64 of the release JSON>", "signature": "<base64 Ed25519 signature of those bytes>"}
// and the release JSON, trusted only once the signature matches the application's public
// key (base64 of its 32 bytes), is
//   {"version": "1.2.0", "downloadURL": "https://…", "notes": "…"}   ("notes" optional);
// both the feed's address and the download page must be https.
// Nothing is downloaded and run: a newer version is offered as a page to open.
struct UpdateRelease {
    QString version;
    QUrl downloadURL;
    QString notes;
};

class UpdateFeedError : public AppError {
public:
    enum class Kind { unreadable, badSignature };
    UpdateFeedError(Kind kind, QString description)
        : AppError(std::move(description))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

namespace UpdateFeed {

// The release of a feed document whose signature verifies; throws UpdateFeedError.
UpdateRelease verifiedRelease(const QByteArray& document, const QString& publicKeyBase64);

// Only https reaches the feed and the download page: over plain http anyone on the way
// could swap the page a user is sent to (the signature covers the feed, not the page).
bool isSecureAddress(const QUrl& url);
// Throws the unreadable-feed error for an address that is not https.
void checkFeedAddress(const QUrl& url);

// Dotted decimal versions compared part by part, missing parts as 0 ("1.2" == "1.2.0");
// negative, zero or positive. Nothing when either is not such a version.
std::optional<int> compareVersions(const QString& a, const QString& b);

} // namespace UpdateFeed
