/*
 * Connects a bar's state to the current services and merges the signals of DriveState and
 * AppSettings into one changed(). Subclasses read through the pointers kept here and build action
 * contexts from them.
 */
#include "browser/screens/BrowserStateView.h"

#include "browser/listing/DriveState.h"
#include "core/AppSettings.h"
#include "core/Router.h"

namespace tessary {

BrowserStateView::BrowserStateView(QObject* parent) : QObject(parent) {}

void BrowserStateView::setServices(Services* services)
{
    if (!binding_.rebind(services))
        return;
    // Both pointers are replaced before any signal goes out, so listeners already read the new
    // services.
    driveState_ = services ? &services->get<DriveState>() : nullptr;
    settings_ = services ? &services->get<AppSettings>() : nullptr;
    if (services)
        binding_.keep({connect(driveState_, &DriveState::changed, this, &BrowserStateView::changed),
                       connect(driveState_, &DriveState::loadStarted, this, &BrowserStateView::changed),
                       connect(settings_, &AppSettings::changed, this, &BrowserStateView::changed)});
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

std::optional<EntryActionContext> BrowserStateView::actionContext() const
{
    Router* router = ActiveRouter::instance().router();
    // driveState_ is set only together with services, so this check also covers the services
    // dereferenced below.
    if (!router || !driveState_ || !driveState_->location())
        return std::nullopt;
    return EntryActionContext{browserPartsOf(*binding_.services()), *router, *driveState_->location()};
}

} // namespace tessary
