#pragma once

#include "core/AppDirectories.h"
#include "storage/StorageProfile.h"

#include <QString>
#include <optional>

namespace tessary {

// The folder of one profile's local stores inside base (the data folder for the databases and
// offline copies, the document cache for previews): named by profileDirectoryKey, so profiles of
// the same host and bucket share it; with sub, that folder inside it. What these folders hold is
// plaintext (decrypted names and copies), so every level is made private as
// AppDirectory::subdirectory makes it; an existing folder is kept, only narrowed.
// Throws AppDirectoryError when base is not set up (the web keeps no local folders) or a level
// cannot be made, StorageProfileError when the profile lacks its host.
AppDirectory profileDataDirectory(const std::optional<AppDirectory>& base, const StorageProfile& profile,
                                  const QString& sub = {});

} // namespace tessary
