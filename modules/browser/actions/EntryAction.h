#pragma once

#include "browser/listing/DriveContextAction.h"
#include "browser/listing/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// One operation on the selected entries, as a row of the entry menu offers it. Built each time a
// menu opens (createEntryAction) and dropped once its run is over; it holds nothing beyond these
// fields.
class EntryAction {
public:
    virtual ~EntryAction() = default;
    EntryAction(const EntryAction&) = delete;
    EntryAction& operator=(const EntryAction&) = delete;

    DriveContextAction action() const { return action_; }
    // A Material Icons glyph name, drawn in iconColor when one is set, else in the theme's colour.
    const QString& icon() const { return icon_; }
    const std::optional<QColor>& iconColor() const { return iconColor_; }
    // English; shown through translate.
    const QString& label() const { return label_; }
    bool allowsMultiple() const { return allowsMultiple_; }
    // In selection order; an action on one entry takes the first.
    const QList<RemoteEntry>& entries() const { return entries_; }
    const EntryActionContext& context() const { return context_; }

    // Completes when the action has done its work or handed it to the transfer manager.
    virtual QCoro::Task<> run() = 0;

protected:
    EntryAction(DriveContextAction action, EntryActionContext context, QList<RemoteEntry> entries, QString icon,
                QString label, std::optional<QColor> iconColor = std::nullopt);

    const RemoteEntry& firstEntry() const;

private:
    DriveContextAction action_;
    EntryActionContext context_;
    QList<RemoteEntry> entries_;
    QString icon_;
    QString label_;
    std::optional<QColor> iconColor_;
    bool allowsMultiple_;
};

// Whether the action of that value may run on more than one entry.
bool entryActionAllowsMultiple(DriveContextAction action);

} // namespace tessary
