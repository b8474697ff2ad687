#include "transfers/TransfersNavigation.h"

namespace tessary {

void openTransfersScreen(TransfersTab) {}

void showQueuedForUploadSnackbar(int) {}

} // namespace tessary
