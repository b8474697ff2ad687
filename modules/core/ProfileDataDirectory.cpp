#include "core/ProfileDataDirectory.h"

namespace tessary {

AppDirectory profileDataDirectory(const std::optional<AppDirectory>& base, const StorageProfile& profile,
                                  const QString& sub)
{
    if (!base)
        throw AppDirectoryError("The app's folders are not set up");
    const AppDirectory folder = base->subdirectory(profileDirectoryKey(profile));
    // Made below the profile's folder, so a sub of ".." can never lead into another profile's.
    return sub.isEmpty() ? folder : folder.subdirectory(sub);
}

} // namespace tessary
