/*
 * Turns locations into pages and puts them on the stack that the root view mirrors. Go, push and
 * replace start navigate, which awaits the redirects, lets pagesFor match the result and build its
 * pages, and hands them to apply; pop and a named navigation that cannot be resolved call apply
 * directly. Stack changes happen in apply, which then brings the share link profile in line and
 * emits navigated. A RouteError becomes an error page on the stack instead of reaching the screen
 * that navigated.
 */
#include "core/Router.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "storage/ProfileSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>

namespace tessary {

namespace {

QString operationName(Router::Operation operation)
{
    switch (operation) {
    case Router::Operation::Go: return QStringLiteral("go");
    case Router::Operation::Push: return QStringLiteral("push");
    case Router::Operation::Replace: return QStringLiteral("replace");
    case Router::Operation::Pop: return QStringLiteral("pop");
    }
    return {};
}

// Path and name stay empty, so an error page for a share link location does not count as the share
// link page.
RoutePage errorPage(const QString& location, const QString& text)
{
    RoutePage page;
    page.location = location;
    page.title = QStringLiteral("Page not found");
    page.screen = routePages::error;
    page.errorText = text;
    return page;
}

QMap<QString, QString> textMap(const QVariantMap& map)
{
    QMap<QString, QString> result;
    for (auto it = map.begin(); it != map.end(); ++it)
        result.insert(it.key(), it.value().toString());
    return result;
}

} // namespace

StorageProfile receivedShareLinkProfile(std::optional<SecretBytes> key)
{
    StorageProfile profile;
    if (key) {
        profile.encryptionKey.emplace(); // present and empty: the link gives the derived key only
        profile.rcloneDerivedKey = std::move(*key);
    }
    profile.filepathEncryptionEnabled = key.has_value();
    // Not normalised: the endpoint is empty (the shared files come with ready download
    // addresses), and the normalisation rightly refuses an empty endpoint.
    return profile;
}

ActiveRouter& ActiveRouter::instance()
{
    static ActiveRouter active;
    return active;
}

void ActiveRouter::set(Router* router)
{
    if (router_ == router)
        return;
    router_ = router;
    Q_EMIT changed();
}

void navigateLater(const QString& location)
{
    // The router is looked up when the timer fires, so one destroyed in the meantime is not
    // called.
    QTimer::singleShot(0, &ActiveRouter::instance(), [location] {
        if (Router* router = ActiveRouter::instance().router())
            router->go(location);
    });
}

Router::Router(QObject* parent) : QObject(parent)
{
    if (!ActiveRouter::instance().router())
        ActiveRouter::instance().set(this);
}

Router::~Router()
{
    // A router that is not the active one leaves the pointer alone, so its end does not cut the
    // screens off from the active router.
    if (ActiveRouter::instance().router() == this)
        ActiveRouter::instance().set(nullptr);
}

QString Router::location() const
{
    return pages_.isEmpty() ? QString() : pages_.last().location;
}

QString Router::routeName() const
{
    return pages_.isEmpty() ? QString() : pages_.last().name;
}

QVariantList Router::pageList() const
{
    QVariantList list;
    for (const RoutePage& page : pages_)
        list.append(QVariant::fromValue(page));
    return list;
}

QCoro::Task<QString> Router::resolveRedirects(QString location)
{
    for (int redirects = 0;; ++redirects) {
        // Each result is asked again until there is no redirect or it names itself. With a limit
        // of 2, a to b to c is accepted if c stays put; a third redirect throws, which also ends a
        // loop such as a to b to a.
        const std::optional<QString> next = co_await routeRedirect(location, hooks_);
        if (!next || *next == location)
            co_return location;
        if (redirects == maxRedirects)
            throw RouteError("Too many redirects, the last one to " + next->toStdString());
        location = *next;
    }
}

QCoro::Task<> Router::navigate(Operation operation, QString location, QVariant extra)
{
    // Numbers this navigation before the first suspension. If number 4 is still waiting when 5
    // starts, the counter reads 5 when 4 resumes, and 4 leaves the stack untouched.
    const quint64 navigation = ++navigationCount_;
    QList<RoutePage> target;
    // pagesFor turns its own RouteErrors into a page, so the catch serves the redirects. Other
    // exceptions pass on to whoever awaits the task.
    try {
        const QString resolved = co_await resolveRedirects(location);
        // A redirect changes the place, so the caller's "extra" no longer belongs to it.
        target = pagesFor(resolved, resolved == location ? extra : QVariant());
    } catch (const RouteError& error) {
        target = {errorPage(location, QString::fromUtf8(error.what()))};
    }
    // A later navigation started while this one waited for its redirects wins.
    if (navigation != navigationCount_)
        co_return;
    apply(operation, std::move(target));
}

QList<RoutePage> Router::pagesFor(const QString& location, const QVariant& extra) const
{
    const std::optional<RouteMatch> match = matchLocation(location);
    if (!match)
        return {errorPage(location, QStringLiteral("No page at ") + location)};
    try {
        RoutePage page = pageFor(*match, location, extra);
        if (!match->route->isChild)
            return {page};
        // A child route brings the "/" page to lie beneath it, built without the caller's extra.
        // The match is dereferenced unchecked, so a table with child routes must also hold "/". A
        // RouteError from either page replaces both with the error page.
        return {pageFor(*matchLocation(QStringLiteral("/")), QStringLiteral("/"), {}), page};
    } catch (const RouteError& error) {
        return {errorPage(location, QString::fromUtf8(error.what()))};
    }
}

RoutePage Router::pageFor(const RouteMatch& match, const QString& location, const QVariant& extra) const
{
    const RouteDef& route = *match.route;
    RoutePage page;
    page.location = location;
    page.path = route.path;
    page.name = route.name.value_or(QString());
    page.title = route.screenName;
    page.arguments = routeArguments(match, extra);
    page.animated = route.page != RoutePageKind::WithoutAnimation;
    page.extra = extra;
    // The missing profile is checked first, so it wins even when the screen exists. The existence
    // test turns the URL into a resource path: qrc:/qml/a/B.qml has the path /qml/a/B.qml and is
    // looked up as :/qml/a/B.qml.
    if (route.needsProfile && !activeProfileOrNull())
        page.screen = routePages::noProfile;
    else if (QFile::exists(QStringLiteral(":") + route.screen.path()))
        page.screen = route.screen;
    else
        page.screen = routePages::placeholder;
    return page;
}

void Router::apply(Operation operation, QList<RoutePage> target)
{
    // On an empty stack there is no last page to replace, and a pushed child would lack its "/"
    // page. Go installs the whole target instead, and navigated then reports "go" too.
    if (pages_.isEmpty())
        operation = Operation::Go;
    switch (operation) {
    case Operation::Go:
        pages_ = std::move(target);
        break;
    case Operation::Push:
        // For a child the target is "/" and the child; only the child is added, since the stack
        // already has pages beneath it.
        pages_.append(target.last());
        break;
    case Operation::Replace:
        pages_.last() = target.last();
        break;
    case Operation::Pop:
        pages_.removeLast();
        break;
    }
    // Must precede the signal, so that listeners find the profile that fits the new stack.
    updateShareLinkProfile();
    Q_EMIT navigated(operationName(operation));
}

void Router::updateShareLinkProfile()
{
    // Looks through the whole stack, so the profile survives another page being pushed over the
    // share link page. It compares the route's pattern, not the location, and an existing profile
    // is kept as it is rather than rebuilt.
    const bool shown = std::any_of(pages_.begin(), pages_.end(),
                                   [](const RoutePage& page) { return page.path == QLatin1String("/s/:shareData"); });
    if (!shown)
        shareLinkProfile_.reset();
    else if (!shareLinkProfile_)
        shareLinkProfile_ = receivedShareLinkProfile(std::nullopt);
}

void Router::start()
{
    if (pages_.isEmpty())
        go(QStringLiteral("/"));
}

void Router::go(const QString& location, const QVariant& extra)
{
    // navigate takes its arguments by value, so the coroutine keeps its own copies after the
    // caller's references are gone.
    startReported(QStringLiteral("Navigation to ") + location, navigate(Operation::Go, location, extra));
}

void Router::push(const QString& location, const QVariant& extra)
{
    startReported(QStringLiteral("Navigation to ") + location, navigate(Operation::Push, location, extra));
}

void Router::pushReplacement(const QString& location, const QVariant& extra)
{
    startReported(QStringLiteral("Navigation to ") + location, navigate(Operation::Replace, location, extra));
}

void Router::goNamed(const QString& name, const QVariantMap& params, const QVariantMap& query, const QVariant& extra)
{
    // The location is built before any coroutine starts, so an unknown name or missing parameter
    // throws right here. The error page then shows at once, with the name in place of a location
    // and no redirects run.
    try {
        go(locationOfNamedRoute(name, textMap(params), textMap(query)), extra);
    } catch (const RouteError& error) {
        apply(Operation::Go, {errorPage(name, QString::fromUtf8(error.what()))});
    }
}

void Router::pushNamed(const QString& name, const QVariantMap& params, const QVariantMap& query, const QVariant& extra)
{
    try {
        push(locationOfNamedRoute(name, textMap(params), textMap(query)), extra);
    } catch (const RouteError& error) {
        apply(Operation::Push, {errorPage(name, QString::fromUtf8(error.what()))});
    }
}

bool Router::pop()
{
    if (!Feedback::instance().allowPop() || pages_.size() <= 1)
        return false;
    // The size check above guarantees a page remains, and Pop does not read the target, so an
    // empty one will do.
    apply(Operation::Pop, {});
    return true;
}

} // namespace tessary
