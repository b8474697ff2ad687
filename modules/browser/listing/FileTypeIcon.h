#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace tessary {

// The named sizes of a file-type icon: 74, 26 and 17 pixels square.
enum class SvgFileTypeThumbSize { big, small, tiny };

// The known kinds of file (values of a RemoteEntry's type) with the names the type filter shows, in
// the filter's order.
const QList<std::pair<QString, QString>>& fileTypeNames();

// An entry's file-type icon: which SVG asset, how large, and the colour it is drawn in when the
// kind has one (the other icons keep their own colours).
struct FileTypeIcon {
    QString kind;  // the type when it is known, else "default"
    QString asset; // "assets/icons/<kind as hyphenated words>-file-custom.svg"
    int dimension = 74;
    std::optional<QColor> tint;

    // Where QML draws it from: the module's resource, or through the tinting image provider.
    QUrl source() const;
};

// The icon of a type (an unknown or absent type gives the "default" icon) at the dimension when one
// is given, else at the named size (74 without one).
FileTypeIcon fileTypeIcon(const std::optional<QString>& type, std::optional<SvgFileTypeThumbSize> size = std::nullopt,
                          std::optional<int> dimension = std::nullopt);

// The address of one of the module's icon assets ("assets/icons/...svg"), tinted when a colour is
// given.
QUrl browserIconSource(const QString& asset, const std::optional<QColor>& tint = std::nullopt);

} // namespace tessary
