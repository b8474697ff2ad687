#pragma once

#include "browser/listing/EntryActionContext.h"
#include "browser/screens/ServicesBinding.h"

#include <QObject>
#include <optional>

namespace tessary {

class AppSettings;
class DriveState;

// The base of the small state objects of the browser's bars: the provider tree they read
// DriveState and AppSettings from, and changed() whenever either changes or a load starts (opening
// a location tells its listeners only when the load ends).
class BrowserStateView : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessary::Services* services READ services WRITE setServices NOTIFY servicesChanged)
public:
    explicit BrowserStateView(QObject* parent = nullptr);

    Services* services() const { return binding_.services(); }
    void setServices(Services* services);

Q_SIGNALS:
    void servicesChanged();
    void changed();

protected:
    // Null until the provider tree is set.
    DriveState* driveState() const { return driveState_; }
    AppSettings* settings() const { return settings_; }
    // The screen's context for an action: the provider tree, the app's router and the location
    // shown; none without a router or a location.
    std::optional<EntryActionContext> actionContext() const;

private:
    ServicesBinding binding_;
    DriveState* driveState_ = nullptr;
    AppSettings* settings_ = nullptr;
};

} // namespace tessary
