#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tessary {

class AppSettings;

// Process-wide handles that start-up sets once, for code that runs outside a screen. Reading one
// before start-up has set it throws std::logic_error naming the handle, instead of dereferencing
// nothing.

QString appVersion();
void setAppVersion(QString version);

AppSettings& appSettings();
void setAppSettings(AppSettings* settings); // nullptr clears it (tests, shutdown)
// The calling thread's settings, which a second service graph (the background isolate) installs
// so it never replaces the UI thread's; nullptr gives the process's settings again.
void setThreadAppSettings(AppSettings* settings);

// A handle on a root view object (the router's root navigator, the root snack-bar messenger):
// created on first use, pointed at the QML object once the root view exists. current() is null
// until then and after the object is gone.
class RootHandle {
public:
    QObject* current() const { return object_.data(); }
    void attach(QObject* object) { object_ = object; }

private:
    QPointer<QObject> object_;
};

RootHandle& rootNavigatorKey();
RootHandle& rootScaffoldMessengerKey();

} // namespace tessary
