#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace tessary {

// The backup items the backup page lists: here the ids of the assets whose upload failed in the
// running pass. The page empties it when it starts a pass. Notifies (changed()) on every change.
class BackupItemSetNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<QString>& items() const { return items_; }
    void add(const QString& item);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QSet<QString> items_;
};

} // namespace tessary
