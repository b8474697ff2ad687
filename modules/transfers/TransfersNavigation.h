#pragma once

#include <QString>

namespace tessary {

// The tabs of the transfers screen, in their order.
enum class TransfersTab { waiting = 0, running = 1, done = 2, failed = 3 };

// Pushes the transfers screen on the root navigator, showing that tab.
void openTransfersScreen(TransfersTab initialTab);
// Tells the user that count files were queued for upload, with a "View" action opening the
// Running tab (on iOS the screen opens by itself after a second instead).
void showQueuedForUploadSnackbar(int count);
// Tells the user that the upload runner emptied the queue, with a "View" action opening the Done
// tab.
void showUploadsFinishedSnackbar();
// Tells the user for 4 s that a download was refused as forbidden: a managed account's daily
// quota, else the plain status. Only while the app's root view is up.
void showDownloadForbiddenSnackbar(bool managedProfile);

// The router location of the transfers screen on that tab ("/transfers?tab=3"), and back: the tab
// a location asks for, the Running tab when it names none or an unknown one.
QString transfersScreenLocation(TransfersTab tab);
TransfersTab transfersTabOfLocation(const QString& location);

} // namespace tessary
