#include "core/RouteTable.h"

#include <QStringConverter>
#include <QUrlQuery>
#include <algorithm>

namespace tessary {

namespace {

using K = RoutePageKind;

QUrl screenUrl(const QString& module, const QString& file)
{
    return QUrl(QStringLiteral("qrc:/qml/%1/%2.qml").arg(module, file));
}

RouteDef top(const QString& path, std::optional<QString> name, K page, const QString& module,
             const QString& screen, bool keyed = false)
{
    return RouteDef{path, std::move(name), page, keyed, false, screen, screenUrl(module, screen), false};
}

RouteDef child(const QString& path, std::optional<QString> name, K page, const QString& module,
               const QString& screen, bool keyed = false, bool needsProfile = false)
{
    return RouteDef{QStringLiteral("/") + path, std::move(name), page, keyed, true, screen,
                    screenUrl(module, screen), needsProfile};
}

QList<RouteDef> buildTable()
{
    const auto n = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const std::optional<QString> none;
    const QString browser = QStringLiteral("browser");
    const QString account = QStringLiteral("account");
    const QString backup = QStringLiteral("backup");
    const QString sync = QStringLiteral("sync");
    QList<RouteDef> table{
        top(QStringLiteral("/"), n("/"), K::WithoutAnimation, browser, QStringLiteral("HomeScreen"), true),
        top(QStringLiteral("/login"), none, K::Builder, account, QStringLiteral("SignInScreen")),
        top(QStringLiteral("/password-change"), none, K::Builder, account, QStringLiteral("PasswordChangeScreen")),
        top(QStringLiteral("/loginS3"), none, K::Builder, QStringLiteral("profiles/connect"), QStringLiteral("ConnectS3Screen")),
        top(QStringLiteral("/forgot"), n("forgotPassword"), K::Builder, account, QStringLiteral("ForgotPasswordScreen")),
        top(QStringLiteral("/register"), n("register"), K::Builder, account, QStringLiteral("SignUpScreen")),
        top(QStringLiteral("/profiles"), none, K::Builder, QStringLiteral("profiles"), QStringLiteral("ProfilesScreen")),
        top(QStringLiteral("/folder"), n("folder"), K::WithoutAnimation, browser, QStringLiteral("FolderScreen")),
        top(QStringLiteral("/trashFolder"), n("trashFolder"), K::WithoutAnimation, browser, QStringLiteral("FolderScreen")),
        top(QStringLiteral("/offlineFolder"), n("offlineFolder"), K::WithoutAnimation, browser, QStringLiteral("FolderScreen")),
        top(QStringLiteral("/cachedFolder"), n("cachedFolder"), K::WithoutAnimation, browser, QStringLiteral("FolderScreen")),
        top(QStringLiteral("/destinationPicker"), n("destinationPicker"), K::WithoutAnimation, browser,
            QStringLiteral("DestinationPickerScreen")),
        top(QStringLiteral("/share"), n("shareableLink"), K::Builder, browser, QStringLiteral("ShareLinkScreen")),
        top(QStringLiteral("/versions/:path"), n("versions"), K::Standard, browser, QStringLiteral("VersionsScreen")),
        top(QStringLiteral("/s/:shareData"), none, K::WithoutAnimation, browser, QStringLiteral("SharedFilesScreen"), true),

        child(QStringLiteral("about"), none, K::Builder, QStringLiteral("core/about"), QStringLiteral("AboutScreen")),
        child(QStringLiteral("changelog"), none, K::Builder, QStringLiteral("core/about"), QStringLiteral("ChangelogScreen")),
        child(QStringLiteral("logs"), none, K::Builder, QStringLiteral("core/logs"), QStringLiteral("LogsScreen")),
        child(QStringLiteral("logs/:loggerName"), none, K::Builder, QStringLiteral("core/logs"), QStringLiteral("LogsScreen")),
        child(QStringLiteral("settings"), n("settings"), K::Builder, QStringLiteral("shell/settings"),
              QStringLiteral("SettingsScreen"), false, true),
        child(QStringLiteral("sync"), none, K::Builder, sync, QStringLiteral("SyncScreen"), false, true),
        child(QStringLiteral("syncConflicts"), none, K::Builder, sync, QStringLiteral("SyncConflictsScreen"), false, true),
        child(QStringLiteral("transfers"), n("transfers"), K::Builder, QStringLiteral("transfers"), QStringLiteral("TransfersScreen")),
        child(QStringLiteral("offline"), n("offlineEntries"), K::WithoutAnimation, browser, QStringLiteral("OfflineEntriesScreen"), true),
        child(QStringLiteral("recent"), n("recent"), K::WithoutAnimation, browser, QStringLiteral("RecentScreen"), true),
        child(QStringLiteral("trash"), n("trash"), K::WithoutAnimation, browser, QStringLiteral("TrashScreen"), true),
        child(QStringLiteral("search"), n("search"), K::Standard, browser, QStringLiteral("SearchScreen"), false, true),
        child(QStringLiteral("albumEntries"), n("albumEntries"), K::Builder, backup, QStringLiteral("AlbumEntriesScreen")),
        child(QStringLiteral("backupController"), none, K::Builder, backup, QStringLiteral("BackupControllerPage")),
        child(QStringLiteral("backupAlbumSelection"), none, K::Builder, backup, QStringLiteral("BackupAlbumSelectionScreen")),
        child(QStringLiteral("backupAlbumPreview"), none, K::Builder, backup, QStringLiteral("BackupAlbumPreviewScreen")),
        child(QStringLiteral("preview/:id"), n("filePreview"), K::Standard, browser, QStringLiteral("FilePreviewScreen")),
    };
    // "/share" opens without a profile through the "/s" rule as well.
    table[12].needsProfile = true;
    return table;
}

QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QMap<QString, QString> queryOf(const QString& text)
{
    QMap<QString, QString> query;
    const QUrlQuery parsed(text);
    for (const auto& [key, value] : parsed.queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    return query;
}

QVariant requireExtra(const RouteMatch& match, const QVariant& extra)
{
    if (!extra.isValid() || extra.isNull())
        throw RouteError("The page \"" + match.route->name.value_or(match.route->path).toStdString()
                         + "\" was opened without what it shows");
    return extra;
}

// FolderRouteArgs travel as a map with the member "location", or as the location itself.
QVariant folderLocation(const RouteMatch& match, const QVariant& extra)
{
    const QVariant args = requireExtra(match, extra);
    const QVariantMap map = args.toMap();
    return map.contains(QStringLiteral("location")) ? map.value(QStringLiteral("location")) : args;
}

} // namespace

const QList<RouteDef>& routeTable()
{
    static const QList<RouteDef> table = buildTable();
    return table;
}

const RouteDef* routeByName(const QString& name)
{
    for (const RouteDef& route : routeTable())
        if (route.name == name)
            return &route;
    return nullptr;
}

std::optional<RouteMatch> matchLocation(const QString& location)
{
    const qsizetype queryStart = location.indexOf(QLatin1Char('?'));
    const QString path = queryStart < 0 ? location : location.left(queryStart);
    const QStringList parts = segments(path);
    for (const RouteDef& route : routeTable()) {
        const QStringList pattern = segments(route.path);
        if (pattern.size() != parts.size())
            continue;
        RouteMatch match{&route, {}, {}};
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            const QString decoded = QUrl::fromPercentEncoding(parts[i].toUtf8());
            if (pattern[i].startsWith(QLatin1Char(':')))
                match.params.insert(pattern[i].mid(1), decoded);
            else
                matches = pattern[i] == parts[i];
        }
        if (!matches)
            continue;
        if (queryStart >= 0)
            match.query = queryOf(location.mid(queryStart + 1));
        return match;
    }
    return std::nullopt;
}

QString locationOfNamedRoute(const QString& name, const QMap<QString, QString>& params,
                             const QMap<QString, QString>& query)
{
    const RouteDef* route = routeByName(name);
    if (!route)
        throw RouteError("No route is named \"" + name.toStdString() + "\"");
    QStringList parts;
    for (const QString& segment : segments(route->path)) {
        if (!segment.startsWith(QLatin1Char(':'))) {
            parts.append(segment);
            continue;
        }
        const QString key = segment.mid(1);
        if (!params.contains(key))
            throw RouteError("The route \"" + name.toStdString() + "\" needs the parameter \"" + key.toStdString() + "\"");
        parts.append(QString::fromUtf8(QUrl::toPercentEncoding(params.value(key))));
    }
    QString location = QStringLiteral("/") + parts.join(QLatin1Char('/'));
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (auto it = query.begin(); it != query.end(); ++it)
            items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                               QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
        location += QStringLiteral("?") + items.toString(QUrl::FullyEncoded);
    }
    return location;
}

QByteArray base64UrlToBytes(const QString& text)
{
    QString standard = text;
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    const QByteArray ascii = standard.toLatin1();
    // Qt also takes unpadded text and other alphabets; the links carry padded standard Base64.
    const bool alphabetOnly = std::all_of(standard.begin(), standard.end(), [](QChar c) {
        return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' || c == u'/' || c == u'=';
    });
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!alphabetOnly || ascii.size() % 4 != 0 || !decoded)
        throw RouteError("Not valid padded Base64");
    return *decoded;
}

QString bytesToBase64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString decodeUtf8Strictly(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw RouteError("Not valid UTF-8 text");
    return text;
}

QVariantMap routeArguments(const RouteMatch& match, const QVariant& extra)
{
    const RouteDef& route = *match.route;
    const QString name = route.name.value_or(QString());
    QVariantMap arguments;
    if (route.path == QLatin1String("/logs/:loggerName"))
        arguments.insert(QStringLiteral("loggerName"), match.params.value(QStringLiteral("loggerName")));
    else if (route.path == QLatin1String("/transfers"))
        arguments.insert(QStringLiteral("filterIndex"), 1); // in progress
    else if (route.path == QLatin1String("/s/:shareData"))
        arguments.insert(QStringLiteral("manifestUrl"),
                         decodeUtf8Strictly(base64UrlToBytes(match.params.value(QStringLiteral("shareData")))));
    else if (name == QLatin1String("versions"))
        arguments.insert(QStringLiteral("path"), match.params.value(QStringLiteral("path")));
    else if (name == QLatin1String("filePreview")) {
        arguments.insert(QStringLiteral("id"), decodeUtf8Strictly(base64UrlToBytes(match.params.value(QStringLiteral("id")))));
        arguments.insert(QStringLiteral("forceTextPreview"), match.query.contains(QStringLiteral("forceTextPreview")));
    } else if (name == QLatin1String("folder") || name == QLatin1String("trashFolder") || name == QLatin1String("offlineFolder")
               || name == QLatin1String("cachedFolder") || name == QLatin1String("destinationPicker"))
        arguments.insert(QStringLiteral("location"), folderLocation(match, extra));
    else if (name == QLatin1String("shareableLink"))
        arguments.insert(QStringLiteral("entries"), requireExtra(match, extra));
    else if (route.path == QLatin1String("/backupAlbumPreview"))
        arguments.insert(QStringLiteral("album"), requireExtra(match, extra).toString());
    return arguments;
}

} // namespace tessary
