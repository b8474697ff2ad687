#pragma once

#include "browser/listing/BrowserParts.h"
#include "browser/listing/Location.h"

namespace tessary {

class Router;

// The screen an entry menu was opened from, as its actions reach the app: the browser's parts, the
// router the screen navigates with, and the location the browser showed. Runs start after the
// menu has closed and use this, never the menu's own place.
struct EntryActionContext {
    BrowserParts& parts;
    Router& router;
    // Its allowed actions and kind decide which actions the menu offers.
    Location location;
};

} // namespace tessary
