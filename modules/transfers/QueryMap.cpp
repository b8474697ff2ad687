/*
 * Keeps request parameters as a flat list searched from the front by exact, case-sensitive name.
 * The list constructor goes through set, so a repeated name ends up as one pair.
 */
#include "transfers/QueryMap.h"

#include <algorithm>

namespace tessary {

QueryMap::QueryMap(std::initializer_list<Pair> pairs)
{
    // The pairs a=1, b=2, a=3 give a=3, b=2: the repeat overwrites the first pair in its place.
    for (const Pair& pair : pairs)
        set(pair.first, pair.second);
}

std::optional<QString> QueryMap::value(const QString& name) const
{
    const auto found = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return pair.first == name; });
    return found == pairs_.end() ? std::nullopt : found->second;
}

bool QueryMap::contains(const QString& name) const
{
    // Also true for a name set to null, which value reports just like an absent one.
    return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return pair.first == name; });
}

void QueryMap::set(const QString& name, std::optional<QString> value)
{
    const auto found = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return pair.first == name; });
    if (found != pairs_.end())
        found->second = std::move(value);
    else
        pairs_.append({name, std::move(value)});
}

} // namespace tessary
