#pragma once

#include "core/RouteRedirect.h"
#include "core/RouteTable.h"
#include "platform/SecretBytes.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tessary {

// One page of the router's stack, as the root view shows it.
struct RoutePage {
    Q_GADGET
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QUrl screen MEMBER screen)
    Q_PROPERTY(QVariantMap arguments MEMBER arguments)
    Q_PROPERTY(QString errorText MEMBER errorText)
    Q_PROPERTY(bool animated MEMBER animated)

public:
    QString location;  // as navigated to, query included
    QString path;      // the route's path pattern; empty on the error page
    QString name;      // the route's name; empty when it has none
    QString title;     // the screen's name, shown by the stand-in pages
    QUrl screen;       // the QML that shows the page
    QVariantMap arguments;
    QString errorText; // set on the error page
    bool animated = true;
    QVariant extra;
};

// The stand-in pages of the router.
namespace routePages {
inline const QUrl placeholder{QStringLiteral("qrc:/qml/shell/routes/PlaceholderPage.qml")};
inline const QUrl noProfile{QStringLiteral("qrc:/qml/core/routes/NoProfilePage.qml")};
inline const QUrl error{QStringLiteral("qrc:/qml/core/routes/RouteErrorPage.qml")};
} // namespace routePages

// The app's router: a stack of pages built from the route table, starting at "/". Every
// navigation first runs routeRedirect on its target (at most maxRedirects in a row). The root
// view mirrors the stack on navigated().
class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY navigated)
    Q_PROPERTY(QString routeName READ routeName NOTIFY navigated)
    Q_PROPERTY(QVariantList pages READ pageList NOTIFY navigated)
    Q_PROPERTY(int depth READ depth NOTIFY navigated)

public:
    enum class Operation { Go, Push, Replace, Pop };
    Q_ENUM(Operation)

    // The first router built becomes the one the screens navigate with (ActiveRouter).
    explicit Router(QObject* parent = nullptr);
    ~Router() override;

    void setRedirectHooks(RedirectHooks hooks) { hooks_ = std::move(hooks); }

    // The top page's location and route name ("" before the first navigation / without a name).
    QString location() const;
    QString routeName() const;
    int depth() const { return static_cast<int>(pages_.size()); }
    const QList<RoutePage>& pages() const { return pages_; }

    // Completes once the navigation (after its redirects) is on the stack.
    QCoro::Task<> navigate(Operation operation, QString location, QVariant extra = {});

    // For the screens: start a navigation without waiting for it.
    Q_INVOKABLE void start();
    Q_INVOKABLE void go(const QString& location, const QVariant& extra = {});
    Q_INVOKABLE void push(const QString& location, const QVariant& extra = {});
    Q_INVOKABLE void pushReplacement(const QString& location, const QVariant& extra = {});
    Q_INVOKABLE void goNamed(const QString& name, const QVariantMap& params = {}, const QVariantMap& query = {},
                             const QVariant& extra = {});
    Q_INVOKABLE void pushNamed(const QString& name, const QVariantMap& params = {}, const QVariantMap& query = {},
                               const QVariant& extra = {});
    // The back action: refused while a progress dialog shows (Feedback::allowPop) and on the
    // last page. Returns whether a page was removed.
    Q_INVOKABLE bool pop();

    // The temporary profile of a received share link, held while its page is on the stack. The
    // user's own profile stays the active one, so queue and settings saves never reach it.
    const std::optional<StorageProfile>& shareLinkProfile() const { return shareLinkProfile_; }

Q_SIGNALS:
    // operation: "go" (the whole stack changed), "push", "replace" or "pop".
    void navigated(const QString& operation);

private:
    QCoro::Task<QString> resolveRedirects(QString location);
    QList<RoutePage> pagesFor(const QString& location, const QVariant& extra) const;
    RoutePage pageFor(const RouteMatch& match, const QString& location, const QVariant& extra) const;
    void apply(Operation operation, QList<RoutePage> target);
    void updateShareLinkProfile();
    QVariantList pageList() const;

    RedirectHooks hooks_ = RedirectHooks::defaults();
    QList<RoutePage> pages_;
    quint64 navigationCount_ = 0;
    std::optional<StorageProfile> shareLinkProfile_;
};

// The router the screens navigate with: the first one built (the root's), while it lives.
class ActiveRouter : public QObject {
    Q_OBJECT
public:
    static ActiveRouter& instance();
    Router* router() const { return router_; }
    void set(Router* router);

Q_SIGNALS:
    void changed();

private:
    Router* router_ = nullptr;
};

// Replaces the active router's location from the event loop, not at once: the navigation replaces
// the page that asks for it, which must not happen under its feet. Nothing without a router.
void navigateLater(const QString& location);

// A received share link's profile: empty connection fields, and the key from the link's
// fragment when there is one (on desktop no fragment reaches the route).
StorageProfile receivedShareLinkProfile(std::optional<SecretBytes> key);

} // namespace tessary

Q_DECLARE_METATYPE(tessary::RoutePage)
