#pragma once

#include "platform/DataFetcher.h"

#include <QNetworkAccessManager>

// Fetching through Qt's network stack, which also reads file: addresses. Redirects are
// followed only when they do not lower security (no https to http).
class QtDataFetcher : public DataFetcher {
public:
    QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes) override;

private:
    QNetworkAccessManager m_manager;
};
