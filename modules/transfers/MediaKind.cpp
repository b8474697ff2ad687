/*
 * Turns a plain path into an entry type by looking at the extension alone; file contents are not
 * read. entryTypeForPath takes the extension from mediaKindExtension, hands it to mediaKindForPath
 * and falls back to "file" when either gives none. The lookup mixes hand-written lists with a MIME
 * table, and the first match decides. The lists are namespace-scope objects built during static
 * initialization, so static initializers in other source files must not call in here, while the
 * MIME table is built on first use.
 */
#include "transfers/MediaKind.h"

#include "transfers/EntryPath.h"

#include <QHash>
#include <QStringList>
#include <array>
#include <utility>

namespace tessary {

namespace {

// One kind and the extensions that mean it. Lookups are case-sensitive, so an extension can match
// only if it is listed the way mediaKindExtension returns it, in lower case.
struct ExtensionRule {
    const char* kind;
    QStringList extensions;
};

// The extension lists in the order they are tried; mediaKindForPath tries the MIME rules between
// them.
const ExtensionRule videoExtensions{"video", {"mp4", "3gp", "mkv", "avi", "m4v", "flv"}};
const ExtensionRule audioExtensions{"audio", {"mp3", "wav", "m4a", "aac", "wma", "flac", "ape"}};
// The array's length is deduced from its rules, so a new rule needs no count, but each must be
// spelled out as an ExtensionRule for the deduction to work.
const std::array documentRules{
    ExtensionRule{"image", {"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif", "avif", "svg"}},
    ExtensionRule{"pdf", {"pdf"}},
    ExtensionRule{"word", {"doc", "docx"}},
    ExtensionRule{"spreadsheet", {"xls", "xlsx"}},
    ExtensionRule{"powerPoint", {"ppt", "pptx"}},
    // Compared exactly with the lower-cased extension, so "LICENSE" never matches.
    ExtensionRule{"text", {"yml", "desktop", "lock", "xml", "py", "gitignore", "LICENSE", "csv", "cpp", "bat", "h",
                           "manifest", "rc", "swift", "txt", "php", "java", "kt", "md", "dart", "yaml", "json",
                           "plist", "bash", "crt", "sh"}},
};
const ExtensionRule archiveExtensions{"archive", {"tar", "gz", "tgz", "zip", "rar", "bz2", "7z", "lz4", "ace", "cab",
                                                  "dmg", "iso"}};

const QStringList textMimeTypes{"text/plain", "text/html", "text/css", "text/javascript"};

// The video, audio and text entries of the common extension-to-MIME tables (IANA registrations as
// the Apache and Debian tables list them). Only these types can decide a kind, so the rest of such
// a table is left out.
const QHash<QString, QString>& mimeTypes()
{
    // Built once, on the first call, and shared by later calls. insert replaces, so an extension
    // given under two types would keep the one further down.
    static const QHash<QString, QString> table = [] {
        const std::initializer_list<std::pair<const char*, QStringList>> types{
            {"video/3gpp", {"3gp"}},
            {"video/3gpp2", {"3g2"}},
            {"video/h261", {"h261"}},
            {"video/h263", {"h263"}},
            {"video/h264", {"h264"}},
            {"video/jpeg", {"jpgv"}},
            {"video/mj2", {"mj2", "mjp2"}},
            {"video/mp4", {"mp4", "mp4v", "mpg4"}},
            {"video/mpeg", {"mpeg", "mpg", "mpe", "m1v", "m2v"}},
            {"video/ogg", {"ogv"}},
            {"video/quicktime", {"qt", "mov"}},
            {"video/webm", {"webm"}},
            {"video/x-f4v", {"f4v"}},
            {"video/x-fli", {"fli"}},
            {"video/x-flv", {"flv"}},
            {"video/x-m4v", {"m4v"}},
            {"video/x-matroska", {"mkv", "mk3d"}},
            {"video/x-mng", {"mng"}},
            {"video/x-ms-asf", {"asf", "asx"}},
            {"video/x-ms-vob", {"vob"}},
            {"video/x-ms-wm", {"wm"}},
            {"video/x-ms-wmv", {"wmv"}},
            {"video/x-ms-wmx", {"wmx"}},
            {"video/x-ms-wvx", {"wvx"}},
            {"video/x-msvideo", {"avi"}},
            {"video/x-sgi-movie", {"movie"}},
            {"audio/adpcm", {"adp"}},
            {"audio/basic", {"au", "snd"}},
            {"audio/midi", {"mid", "midi", "kar", "rmi"}},
            {"audio/mp4", {"m4a", "mp4a"}},
            {"audio/mpeg", {"mpga", "mp2", "mp2a", "mp3", "m2a", "m3a"}},
            {"audio/ogg", {"oga", "ogg", "spx", "opus"}},
            {"audio/s3m", {"s3m"}},
            {"audio/silk", {"sil"}},
            {"audio/webm", {"weba"}},
            {"audio/x-aac", {"aac"}},
            {"audio/x-aiff", {"aif", "aiff", "aifc"}},
            {"audio/x-caf", {"caf"}},
            {"audio/x-flac", {"flac"}},
            {"audio/x-matroska", {"mka"}},
            {"audio/x-mpegurl", {"m3u"}},
            {"audio/x-ms-wax", {"wax"}},
            {"audio/x-ms-wma", {"wma"}},
            {"audio/x-pn-realaudio", {"ram", "ra"}},
            {"audio/x-wav", {"wav"}},
            {"audio/xm", {"xm"}},
            {"text/css", {"css"}},
            {"text/html", {"html", "htm"}},
            {"text/javascript", {"js", "mjs"}},
            {"text/plain", {"txt", "text", "conf", "def", "list", "log", "in"}},
        };
        QHash<QString, QString> byExtension;
        for (const auto& [type, extensions] : types)
            for (const QString& extension : extensions)
                byExtension.insert(extension, QString::fromLatin1(type));
        return byExtension;
    }();
    return table;
}

std::optional<QString> kindIfListed(const ExtensionRule& rule, const QString& extension)
{
    if (rule.extensions.contains(extension))
        return QString::fromLatin1(rule.kind);
    return std::nullopt;
}

} // namespace

std::optional<QString> mediaKindForPath(const QString& extension)
{
    // An extension missing from the table gives an empty string, which passes none of the MIME
    // tests below. The order runs from video through audio and documents to archives: "mov" is in
    // no list and becomes video through video/quicktime, "html" gets past every list before
    // archives and becomes text through text/html, and "gz" falls through to the archive list.
    const QString mime = mimeTypes().value(extension);
    if (auto kind = kindIfListed(videoExtensions, extension))
        return kind;
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (auto kind = kindIfListed(audioExtensions, extension))
        return kind;
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    for (const ExtensionRule& rule : documentRules)
        if (auto kind = kindIfListed(rule, extension))
            return kind;
    if (textMimeTypes.contains(mime))
        return QStringLiteral("text");
    return kindIfListed(archiveExtensions, extension);
}

std::optional<QString> mediaKindExtension(const QString& plainPath)
{
    const QString segment = lastPathSegment(plainPath);
    const qsizetype dot = segment.lastIndexOf(u'.');
    // lastIndexOf gives -1 without a dot and 0 for a name such as ".bashrc"; a dot in last place,
    // as in "notes.", leaves nothing after it. "Photo.JPG" has its dot at index 5 of 9 characters
    // and gives "jpg".
    if (dot <= 0 || dot == segment.size() - 1)
        return std::nullopt;
    return segment.mid(dot + 1).toLower();
}

QString entryTypeForPath(const QString& plainPath)
{
    const auto extension = mediaKindExtension(plainPath);
    const auto kind = extension ? mediaKindForPath(*extension) : std::nullopt;
    return kind.value_or(QStringLiteral("file"));
}

} // namespace tessary
