#pragma once

#include "browser/actions/VersionsScreenState.h"
#include "browser/screens/FilePreviewScreenState.h"
#include "browser/screens/SearchScreenState.h"
#include "browser/share/ShareLinkScreenState.h"

#include <QObject>

namespace tessary {

struct BrowserParts;

// Makes the browser's screen states (QML "browserScreens" of the root context) from the parts
// start-up built, so a state is handed what it uses when made and its screen asks for nothing
// else.
class BrowserScreens : public QObject {
    Q_OBJECT
public:
    explicit BrowserScreens(BrowserParts& parts, QObject* parent = nullptr);

    // Each state is owned by (and gone with) the screen it is made for.
    Q_INVOKABLE tessary::SearchScreenState* searchState(QObject* screen) const;
    Q_INVOKABLE tessary::FilePreviewScreenState* filePreviewState(QObject* screen) const;
    Q_INVOKABLE tessary::VersionsScreenState* versionsState(QObject* screen) const;
    Q_INVOKABLE tessary::ShareLinkScreenState* shareLinkState(QObject* screen) const;

private:
    BrowserParts& parts_;
};

} // namespace tessary
