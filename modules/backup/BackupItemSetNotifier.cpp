/*
 * Keeps a set of strings and signals after every add or clear, even when the contents stay equal.
 */
#include "backup/BackupItemSetNotifier.h"

namespace tessary {

void BackupItemSetNotifier::add(const QString& item)
{
    QSet<QString> next = items_;
    next.insert(item);
    items_ = std::move(next);
    Q_EMIT changed();
}

void BackupItemSetNotifier::clear()
{
    items_ = {};
    Q_EMIT changed();
}

} // namespace tessary
