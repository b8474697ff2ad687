#pragma once

#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class SearchIndex;

// What the search screen asks about the index when it opens.
enum class SearchIndexPrompt {
    none,
    build,             // nothing stored yet: "Search data empty"
    alreadyRebuilding, // nothing stored, but the first build runs: only logged
    refresh,           // older than an hour: "Search refresh"
};

// An index is stale once its last rebuild lies more than this before now.
constexpr qint64 searchIndexMaxAgeMs = 3600000;

// The prompt for an index last rebuilt at refreshTimeMs (none when never), at nowMs, while a
// rebuild runs or not.
SearchIndexPrompt searchIndexPrompt(std::optional<qint64> refreshTimeMs, qint64 nowMs, bool rebuilding);

// Asks what searchIndexPrompt says for now (platform/Clock) and rebuilds the active profile's
// index when the user confirms. The dialog opens on the root navigator's window.
QCoro::Task<> askAboutSearchIndex(SearchIndex& index, std::optional<qint64> refreshTimeMs);

} // namespace tessary
