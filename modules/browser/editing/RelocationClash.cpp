#include "browser/editing/RelocationClash.h"

#include "storage/RemotePath.h"

#include <algorithm>
#include <numeric>

namespace tessary {

namespace {

// Whether the key lies below the folder key.
bool liesUnder(const QString& key, const QString& folderKey)
{
    return folderKey.endsWith(u'/') && key.startsWith(folderKey);
}

// Two keys that are equal or of which the second lies under the first, by their places. The
// keys under a folder key follow it directly in sorted order, so neighbours tell.
std::optional<std::pair<qsizetype, qsizetype>> meetingKeys(const QStringList& keys)
{
    QList<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    for (qsizetype i = 1; i < order.size(); ++i) {
        const qsizetype before = order[i - 1];
        const qsizetype after = order[i];
        if (keys[after] == keys[before] || liesUnder(keys[after], keys[before]))
            return std::pair(before, after);
    }
    return std::nullopt;
}

std::optional<RelocationClash> clashAmong(const QStringList& keys)
{
    const auto meeting = meetingKeys(keys);
    if (!meeting)
        return std::nullopt;
    const auto [outer, inner] = *meeting;
    if (keys[outer] == keys[inner])
        return RelocationClash{RelocationClash::Kind::sameTarget, std::min(outer, inner), std::max(outer, inner)};
    return RelocationClash{RelocationClash::Kind::nested, outer, inner};
}

QString shownPath(const QString& key, const StorageProfile& profile)
{
    QString path = decryptRemotePath(key, profile);
    if (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

std::optional<RelocationClash> findRelocationClash(const QList<KeyRelocation>& relocations)
{
    QStringList targets;
    QStringList sources;
    for (const KeyRelocation& relocation : relocations) {
        targets.append(relocation.to);
        sources.append(relocation.from);
    }
    // An entry selected twice would also land twice on its target, so equal sources show there.
    if (auto clash = clashAmong(targets))
        return clash;
    return clashAmong(sources);
}

void refuseRelocationClash(const QList<KeyRelocation>& relocations, const StorageProfile& profile,
                           const QString& sameTargetText)
{
    const std::optional<RelocationClash> clash = findRelocationClash(relocations);
    if (!clash)
        return;
    const QString first = shownPath(relocations[clash->first].from, profile);
    const QString second = shownPath(relocations[clash->second].from, profile);
    if (clash->kind == RelocationClash::Kind::sameTarget)
        throw SelectionClashError(sameTargetText.arg(first, second));
    throw SelectionClashError(QStringLiteral("\"%1\" lies inside \"%2\", which is selected too.").arg(second, first));
}

} // namespace tessary
