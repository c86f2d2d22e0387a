#pragma once

#include <QString>
#include <QStringView>

#include <span>

// Our texts were first written for another desktop and name its keys, programs and places.
// Here they name this desktop's counterparts instead and keep the rest of their words. Every
// such replacement is one row of one table, so each text stays traceable to its original.
namespace DesktopTerms {

struct Replacement {
    const char16_t* original;
    const char16_t* here;
};

// Longer phrases come before the words they contain, so the phrase wins.
std::span<const Replacement> table();

// The text with every row of the table applied, in table order.
QString text(QStringView original);

} // namespace DesktopTerms
