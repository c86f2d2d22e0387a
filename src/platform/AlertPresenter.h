#pragma once

#include <QString>
#include <QStringList>

struct AlertRequest {
    enum class Style { informational, warning, critical };
    QString title;
    QString text;
    // In order; the first is the default. Empty means the platform's single "OK".
    QStringList buttons;
    Style style = Style::warning;
};

// Modal alerts. The application activates itself before one runs.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Returns the index of the chosen button (0 for the first).
    virtual int runModal(const AlertRequest& request) = 0;

    static AlertPresenter& system();
};
