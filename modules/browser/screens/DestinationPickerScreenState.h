#pragma once

#include "browser/screens/BrowserStateView.h"

#include <QString>

namespace tessary {

// The state behind a page of the move/copy destination picker, besides its location (the
// screen's BrowserScreenState): the title, the footer buttons and the new-folder button. It reads
// the picked entries from MoveCopyClipboard and the folder shown from DriveState.
class DestinationPickerScreenState : public BrowserStateView {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool hideCopy READ hideCopy NOTIFY changed)
public:
    using BrowserStateView::BrowserStateView;

    // The shown folder's name, or "All Files" at the bucket root.
    QString title() const;
    QString subtitle() const;
    // Whether the pick offers only the move.
    bool hideCopy() const;

    // A footer button: "move" or "copy" the picked entries into the folder shown.
    Q_INVOKABLE void place(const QString& moveType);
    // The new-folder button: the folder created in the folder shown opens as the next picker
    // page, without a listing request; a dismissed dialog changes nothing.
    Q_INVOKABLE void createFolder();
};

} // namespace tessary
