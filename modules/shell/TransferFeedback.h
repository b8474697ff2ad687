#pragma once

namespace tessary {

class ProfileSession;
class TransferManager;

// Connects what the transfer engine announces to what the transfers screen shows the user: the
// "Uploads have finished" snackbar with its View action, and the snackbar of a download refused
// as forbidden (worded for the profile active at that moment).
void connectTransferFeedback(TransferManager& manager, const ProfileSession& session);

} // namespace tessary
