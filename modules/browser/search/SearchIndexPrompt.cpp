/*
 * Decides whether the stored search data needs building or refreshing, and carries that out once
 * the user agrees. The choice is a pure function of the last refresh time, the current time and
 * the rebuilding flag. The coroutine feeds it the clock and the index's flag, ends early when
 * there is nothing to ask, and otherwise awaits the dialog and then the rebuild.
 */
#include "browser/search/SearchIndexPrompt.h"

#include "browser/search/SearchIndex.h"
#include "core/ConfirmDialog.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"

namespace tessary {

namespace {

struct PromptTexts {
    QString title;
    QString message;
    QString confirmLabel;
};

PromptTexts textsOf(SearchIndexPrompt prompt)
{
    if (prompt == SearchIndexPrompt::build)
        return {QStringLiteral("Search data empty"),
                QStringLiteral("Before you can search, you need to create the search data.\n\nWould you like to start now?"),
                QStringLiteral("Build")};
    // Also the fallback for the two values that have no dialog; the caller returns on both before
    // asking for texts.
    return {QStringLiteral("Search refresh"),
            QStringLiteral("Cache is more than an hour old.\n\nWould you like to rebuild it now?"),
            QStringLiteral("Rebuild")};
}

} // namespace

SearchIndexPrompt searchIndexPrompt(std::optional<qint64> refreshTimeMs, qint64 nowMs, bool rebuilding)
{
    if (!refreshTimeMs)
        return rebuilding ? SearchIndexPrompt::alreadyRebuilding : SearchIndexPrompt::build;
    // The limit itself still counts as fresh: an age of 3600000 ms gives none, 3600001 ms gives
    // refresh.
    return nowMs - *refreshTimeMs > searchIndexMaxAgeMs ? SearchIndexPrompt::refresh : SearchIndexPrompt::none;
}

QCoro::Task<> askAboutSearchIndex(SearchIndex& index, std::optional<qint64> refreshTimeMs)
{
    const SearchIndexPrompt prompt = searchIndexPrompt(refreshTimeMs, Clock::nowMs(), index.rebuilding());
    if (prompt == SearchIndexPrompt::none)
        co_return;
    if (prompt == SearchIndexPrompt::alreadyRebuilding) {
        instanceLogger().info(QStringLiteral("Rebuild already running"));
        co_return;
    }
    const PromptTexts texts = textsOf(prompt);
    const std::optional<bool> confirmed = co_await showConfirmDialog(texts.confirmLabel, texts.message, texts.title);
    if (!confirmed)
        co_return;
    // Looked up after the dialog, so the rebuild uses the profile active at that moment.
    StorageProfile profile = requireActiveProfile();
    co_await index.rebuild(std::move(profile));
}

} // namespace tessary
