#pragma once

#include "browser/preview/PreviewDispatch.h"
#include "core/Router.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"

#include <QObject>

namespace tessary::test {

// Sets the preview screen's scene on the browser state's provider tree: a plain profile, the root
// listing of an image, a text and a PDF (no player: the desktop one needs OpenGL), and the active
// router on the preview page of one of them.
class PreviewProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services CONSTANT)

public:
    explicit PreviewProbe(BrowserStateFixture& browser) : browser_(browser) {}

    QObject* services() const { return &browser_.services; }

    Q_INVOKABLE void reset()
    {
        browser_.setVersioning(true);
        Location root;
        initRootLocation(root);
        root.forceReload = true;
        browser_.openLocation(root);
        browser_.driveState.applyEntries({BrowserStateFixture::file(QStringLiteral("a.png"), QStringLiteral("image"), 10),
                                          BrowserStateFixture::file(QStringLiteral("b.txt"), QStringLiteral("text"), 10),
                                          BrowserStateFixture::file(QStringLiteral("c.pdf"), QStringLiteral("pdf"), 10)});
    }
    // The router on the preview page of the id, as a tap leaves it.
    Q_INVOKABLE void showPreview(const QString& id)
    {
        test::run(router().navigate(Router::Operation::Go, filePreviewLocation(id)));
    }
    // The id the router's preview page shows, "" on another page.
    Q_INVOKABLE QString previewedId() const
    {
        const Router& shown = router();
        return shown.routeName() == QLatin1String("filePreview")
                   ? shown.pages().last().arguments.value(QStringLiteral("id")).toString()
                   : QString();
    }
    Q_INVOKABLE QString location() const { return router().location(); }
    Q_INVOKABLE int depth() const { return router().depth(); }

private:
    static Router& router() { return *ActiveRouter::instance().router(); }

    BrowserStateFixture& browser_;
};

} // namespace tessary::test
