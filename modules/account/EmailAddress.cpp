/*
 * Checks an e-mail address by splitting it at "@" and then at dots.
 */
#include "account/EmailAddress.h"

#include <QStringList>
#include <algorithm>

namespace tessary {

bool isValidEmailAddress(const QString& text)
{
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QStringList parts = text.split(u'@');
    if (parts.size() != 2 || parts[0].isEmpty())
        return false;
    // Empty pieces are kept by split, so "a@b..c" gives the labels "b", "" and "c" and fails.
    const QStringList labels = parts[1].split(u'.');
    return labels.size() >= 2 && std::none_of(labels.cbegin(), labels.cend(), [](const QString& label) { return label.isEmpty(); });
}

} // namespace tessary
