/*
 * Fetches a URL into one byte array as a coroutine: the reply is watched for size while it
 * downloads, awaited if it has not finished, then checked for size and network errors before its
 * whole body is returned.
 */
#include "platform/linux/QtDataFetcher.h"

#include "base/AppError.h"

#include <QNetworkReply>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

constexpr int transferTimeoutMs = 30000;

} // namespace

DataFetcher& DataFetcher::system()
{
    static QtDataFetcher fetcher;
    return fetcher;
}

QCoro::Task<QByteArray> QtDataFetcher::fetch(QUrl url, qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is released with deleteLater rather than at once, however the coroutine ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_manager.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // Shared with the progress handler, it tells an abort for size apart from other failures.
    auto tooLarge = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBytes, tooLarge](qint64 received, qint64) {
        if (received > maxBytes) {
            *tooLarge = true;
            raw->abort();
        }
    });
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Checked before the error, since the size abort also leaves the reply in error.
    if (*tooLarge || raw->bytesAvailable() > maxBytes)
        throw AppError(QStringLiteral("the document is larger than expected"));
    if (raw->error() != QNetworkReply::NoError)
        throw AppError(raw->errorString());
    co_return raw->readAll();
}
