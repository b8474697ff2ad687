/*
 * Holds the data of the current share and announces changes made through the functions below.
 * Values are stored before the signal goes out, so listeners that read back at once see the new
 * ones.
 */
#include "browser/share/ShareLinkState.h"

namespace tessary {

ShareLinkState::ShareLinkState() { resetOptions(); }

std::optional<QString> ShareLinkState::expiresAt() const
{
    const QVariant value = options_.value(expiresAtOption);
    // Covers both a missing option and the null stored by a reset.
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

void ShareLinkState::resetOptions()
{
    initialised_ = true;
    // Replaces the whole map, so a previously chosen expiry is dropped too.
    options_ = {{QStringLiteral("allowEdit"), false},
                {QStringLiteral("allowDownload"), true},
                {QStringLiteral("password"), QVariant()},
                {expiresAtOption, QVariant()}};
    Q_EMIT changed();
}

void ShareLinkState::setRaw(bool raw)
{
    raw_ = raw;
    Q_EMIT changed();
}

void ShareLinkState::setExpiresAt(const QString& text)
{
    options_.insert(expiresAtOption, text);
    Q_EMIT changed();
}

void ShareLinkState::setBusy(bool busy)
{
    busy_ = busy;
    Q_EMIT changed();
}

void ShareLinkState::setLink(QString link, bool carriesKey)
{
    link_ = std::move(link);
    // Set together with the link before the signal, so the copy warning matches the link shown.
    linkCarriesKey_ = carriesKey;
    Q_EMIT changed();
}

} // namespace tessary
