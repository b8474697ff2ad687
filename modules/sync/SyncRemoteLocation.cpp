/*
 * Checks and normalises a typed remote location. SyncPairActions::add calls the check first, since
 * pairRemotePath reports no error and would turn empty text into "/".
 */
#include "sync/SyncRemoteLocation.h"

#include "core/AboutPage.h"

namespace tessary {

std::optional<QString> remoteLocationError(const QString& text)
{
    if (text.isEmpty())
        return translationOf(QStringLiteral("field_cannot_be_empty"));
    if (text.startsWith(u'/') && text != u"/")
        return QStringLiteral("Remote location cannot start with \"/\"");
    return std::nullopt;
}

QString pairRemotePath(const QString& text)
{
    QString path = text;
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + u'/';
}

} // namespace tessary
