#pragma once

#include "storage/SorviError.h"
#include "storage/StorageProfile.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessary {

// One selected entry of a rename, move, copy or restore: its stored key and the key it gets
// (both ending with "/" for a folder).
struct KeyRelocation {
    QString from;
    QString to;
};

// Two selected entries that cannot go in one run, by their places in the list.
struct RelocationClash {
    enum class Kind {
        sameTarget, // both would land on one key: the later copy overwrites the earlier
        nested, // one lies under the other, as it is or where it goes: its keys would go twice
    };
    Kind kind;
    qsizetype first; // of a nested pair the outer one
    qsizetype second;
};

// A pair of entries that clash; none when every entry has a place of its own. Looked at before
// anything is copied, since the keys a run refuses to overwrite are only those that existed
// before it.
std::optional<RelocationClash> findRelocationClash(const QList<KeyRelocation>& relocations);

// Two selected entries clash; nothing was written.
class SelectionClashError : public SorviError {
public:
    using SorviError::SorviError;
};

// Throws SelectionClashError when two relocations clash, naming both by the plain paths of their
// stored keys (a folder's without its trailing "/"): sameTargetText with %1 and %2 for two that
// land on one key, else "<inner> lies inside <outer>, which is selected too."
void refuseRelocationClash(const QList<KeyRelocation>& relocations, const StorageProfile& profile,
                           const QString& sameTargetText);

} // namespace tessary
