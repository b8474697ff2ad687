#pragma once

#include <QString>

namespace tessary {

// The platforms the code base knows. This build runs on Linux, but mobile and web branches are
// chosen at run time by these checks, so tests can pose as another platform and reach them.
enum class PlatformKind { Linux, Windows, MacOS, Android, IOS, Web };

class Platform {
public:
    static PlatformKind current();
    // Tests pose as another platform until resetOverride().
    static void overrideForTesting(PlatformKind kind);
    static void resetOverride();

    static bool isLinux() { return current() == PlatformKind::Linux; }
    static bool isWindows() { return current() == PlatformKind::Windows; }
    static bool isMacOS() { return current() == PlatformKind::MacOS; }
    static bool isAndroid() { return current() == PlatformKind::Android; }
    static bool isIOS() { return current() == PlatformKind::IOS; }
    static bool isWeb() { return current() == PlatformKind::Web; }
    static bool isMobile() { return isAndroid() || isIOS(); }

    // The lower-case name the app's servers and logs use: "linux", "windows", "macos", "android",
    // "ios", "web".
    static QString name();
};

// True on Linux, macOS and Windows.
bool isDesktopPlatform();

} // namespace tessary
