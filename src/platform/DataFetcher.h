#pragma once

#include <QByteArray>
#include <QUrl>

#include <QCoro/QCoroTask>

// Reads the document at an address (https, http or a local file) without blocking the
// main thread.
class DataFetcher {
public:
    virtual ~DataFetcher() = default;
    // The whole document; throws AppError when it cannot be read or is larger than maxBytes.
    virtual QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes) = 0;

    static DataFetcher& system();
};
