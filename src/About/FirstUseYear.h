#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

// The Gregorian year of the first time it is asked for, kept from then on: a window first shown
// on 31 December goes on showing that year after midnight.
class FirstUseYear {
public:
    explicit FirstUseYear(std::function<QDate()> today = &QDate::currentDate)
        : m_today(std::move(today))
    {
    }

    // Decimal digits, no grouping.
    QString value()
    {
        if (!m_year)
            m_year = QString::number(m_today().year());
        return *m_year;
    }

private:
    std::function<QDate()> m_today;
    std::optional<QString> m_year;
};
