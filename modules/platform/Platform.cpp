#include "platform/Platform.h"

#include <atomic>

namespace tessary {

namespace {
constexpr int noOverride = -1;
std::atomic<int> overridden{noOverride};
} // namespace

PlatformKind Platform::current()
{
    const int kind = overridden.load();
    return kind == noOverride ? PlatformKind::Linux : static_cast<PlatformKind>(kind);
}

void Platform::overrideForTesting(PlatformKind kind) { overridden = static_cast<int>(kind); }

void Platform::resetOverride() { overridden = noOverride; }

QString Platform::name()
{
    switch (current()) {
    case PlatformKind::Linux: return QStringLiteral("linux");
    case PlatformKind::Windows: return QStringLiteral("windows");
    case PlatformKind::MacOS: return QStringLiteral("macos");
    case PlatformKind::Android: return QStringLiteral("android");
    case PlatformKind::IOS: return QStringLiteral("ios");
    case PlatformKind::Web: return QStringLiteral("web");
    }
    return QStringLiteral("linux");
}

bool isDesktopPlatform()
{
    return Platform::isLinux() || Platform::isMacOS() || Platform::isWindows();
}

} // namespace tessary
