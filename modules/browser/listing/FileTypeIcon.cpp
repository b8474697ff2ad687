/*
 * Maps an entry type to an icon: the type is checked against the known names, turned into an asset
 * file name and given a size and, for video, a tint. FileTypeIcon::source then builds the address
 * through browserIconSource, which picks the plain resource or the tinting image provider.
 */
#include "browser/listing/FileTypeIcon.h"

#include "browser/listing/TintedSvgImageProvider.h"

#include <algorithm>

namespace tessary {

namespace {

const QColor videoTint = QColor::fromRgba(0xFF3B82F6);

// powerPoint becomes power-point.
QString hyphenated(const QString& kind)
{
    QString words;
    for (const QChar c : kind) {
        // A capital at the very start would produce a leading hyphen; the known kinds all begin in
        // lower case.
        if (c.isUpper()) {
            words += QLatin1Char('-');
            words += c.toLower();
        } else {
            words += c;
        }
    }
    return words;
}

// A missing size gets the largest dimension, like any size other than tiny and small.
int namedDimension(std::optional<SvgFileTypeThumbSize> size)
{
    if (size == SvgFileTypeThumbSize::tiny)
        return 17;
    if (size == SvgFileTypeThumbSize::small)
        return 26;
    return 74;
}

} // namespace

const QList<std::pair<QString, QString>>& fileTypeNames()
{
    // Built once on first use and kept for the program's life, so the returned reference stays
    // valid.
    static const QList<std::pair<QString, QString>> names{
        {QStringLiteral("folder"), QStringLiteral("Folders")},
        {QStringLiteral("pdf"), QStringLiteral("PDFs")},
        {QStringLiteral("image"), QStringLiteral("Photos & images")},
        {QStringLiteral("word"), QStringLiteral("Word documents")},
        {QStringLiteral("text"), QStringLiteral("Text files")},
        {QStringLiteral("spreadsheet"), QStringLiteral("Spreadsheets")},
        {QStringLiteral("powerPoint"), QStringLiteral("Presentations")},
        {QStringLiteral("audio"), QStringLiteral("Audio")},
        {QStringLiteral("video"), QStringLiteral("Video")},
        {QStringLiteral("archive"), QStringLiteral("Archives")},
    };
    return names;
}

QUrl FileTypeIcon::source() const { return browserIconSource(asset, tint); }

FileTypeIcon fileTypeIcon(const std::optional<QString>& type, std::optional<SvgFileTypeThumbSize> size,
                          std::optional<int> dimension)
{
    // The match is exact, so "PDF" or a missing type falls back to the default icon.
    const bool known = type && std::any_of(fileTypeNames().begin(), fileTypeNames().end(),
                                           [&](const auto& name) { return name.first == *type; });
    FileTypeIcon icon;
    icon.kind = known ? *type : QStringLiteral("default");
    icon.asset = QStringLiteral("assets/icons/") + hyphenated(icon.kind) + QStringLiteral("-file-custom.svg");
    // An explicit dimension wins over the named size.
    icon.dimension = dimension.value_or(namedDimension(size));
    if (icon.kind == QLatin1String("video"))
        icon.tint = videoTint;
    return icon;
}

QUrl browserIconSource(const QString& asset, const std::optional<QColor>& tint)
{
    // The path is kept without a scheme because tintedSvgSource takes it in that form; the
    // untinted case adds "qrc:" itself, giving for example
    // "qrc:/qml/browser/assets/icons/pdf-file-custom.svg".
    const QString resource = QStringLiteral("/qml/browser/") + asset;
    if (!tint)
        return QUrl(QStringLiteral("qrc:") + resource);
    return tintedSvgSource(resource, *tint);
}

} // namespace tessary
