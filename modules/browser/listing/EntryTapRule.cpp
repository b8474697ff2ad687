/*
 * Holds the selection rules as functions of their arguments and the platform, without changing any
 * selection themselves.
 */
#include "browser/listing/EntryTapRule.h"

#include "platform/Platform.h"

namespace tessary {

EntryTapOutcome entryTapOutcome(Qt::KeyboardModifiers modifiers, EntryTapSource source)
{
    if (!Platform::selectsWithModifierTap() || !modifiers.testFlag(Qt::ControlModifier))
        return EntryTapOutcome::open;
    return source == EntryTapSource::row ? EntryTapOutcome::reportAndToggleSelection
                                         : EntryTapOutcome::toggleSelection;
}

bool canToggleSelection(std::optional<LocationKind> location, bool picking)
{
    // With no location the comparison is still unequal, so selecting is allowed unless the picker
    // is open.
    return !picking && location != LocationKind::SearchResultsLocation;
}

} // namespace tessary
