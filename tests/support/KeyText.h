#pragma once

#include "platform/SharedSecret.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessary::test {

// A key holder's bytes as text or bytes, for comparisons in tests; none when there is no key.
inline std::optional<QString> keyText(const std::optional<SharedSecret>& key)
{
    return key ? std::optional(key->bytes().toText()) : std::nullopt;
}

inline QByteArray keyBytes(const SharedSecret& key)
{
    return key.view().toByteArray();
}

} // namespace tessary::test
