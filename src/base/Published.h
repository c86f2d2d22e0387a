#pragma once

#include <type_traits>
#include <utility>

// The one way a model stores a published value: it announces only a real change, so a view
// that redraws on the signal never redraws for a value it already shows.
namespace Published {

// Stores `value` in `member` and emits `changed` on `owner`, only when the value differs.
template <typename Owner, typename T>
void assign(Owner* owner, T& member, std::type_identity_t<T> value, void (Owner::*changed)())
{
    if (member == value)
        return;
    member = std::move(value);
    (owner->*changed)();
}

} // namespace Published
