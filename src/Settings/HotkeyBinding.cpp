/*
 * Supplies the default bindings and converts a HotkeyMap to and from compact JSON, with one object
 * per action name holding keyCode, modifiers and enabled. encode writes both numbers as plain JSON
 * numbers. decode takes them back only as whole values in the unsigned 32-bit range, and it
 * rejects the whole document on any malformed entry, so a caller gets either every binding or
 * none.
 */
#include "Settings/HotkeyBinding.h"

#include "Settings/HotkeyAction.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

std::optional<quint32> unsignedMember(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles, so 18.5, -1, infinity or 4294967296 each give nullopt rather
    // than a truncated or wrapped value.
    if (!std::isfinite(d) || d < 0 || d > 4294967295.0 || std::trunc(d) != d)
        return std::nullopt;
    return static_cast<quint32>(d);
}

} // namespace

HotkeyMap HotkeyBindings::defaults()
{
    // 0x200 | 0x100 = 0x300, which encode writes as 768.
    constexpr quint32 shiftCommand = HotkeyBinding::shiftMask | HotkeyBinding::commandMask;
    return {
        { HotkeyActions::rawValue(HotkeyAction::captureScreen), { 18, shiftCommand, true } },
        { HotkeyActions::rawValue(HotkeyAction::captureArea), { 19, shiftCommand, true } },
        { HotkeyActions::rawValue(HotkeyAction::scrollCapture), { 20, shiftCommand, true } },
        { HotkeyActions::rawValue(HotkeyAction::videoRecord), { 21, shiftCommand, true } },
    };
}

QByteArray HotkeyBindings::encode(const HotkeyMap& bindings)
{
    QJsonObject root;
    for (const auto& [name, binding] : bindings) {
        // qint64 holds every quint32 value, so the written number is exact across the whole
        // unsigned range.
        root.insert(name,
            QJsonObject { { QStringLiteral("keyCode"), qint64(binding.keyCode) },
                { QStringLiteral("modifiers"), qint64(binding.modifiers) },
                { QStringLiteral("enabled"), binding.enabled } });
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<HotkeyMap> HotkeyBindings::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Invalid JSON or a top-level array gives nullopt, while an empty object decodes to an empty
    // map and not to the defaults.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    HotkeyMap result;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject o = it.value().toObject();
        const auto keyCode = unsignedMember(o, "keyCode");
        const auto modifiers = unsignedMember(o, "modifiers");
        const QJsonValue enabled = o.value(QLatin1String("enabled"));
        if (!keyCode || !modifiers || !enabled.isBool())
            return std::nullopt;
        result[it.key()] = HotkeyBinding { *keyCode, *modifiers, enabled.toBool() };
    }
    return result;
}
