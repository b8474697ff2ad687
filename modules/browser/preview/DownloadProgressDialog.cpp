/*
 * Ties one download to a blocking dialog that the user can dismiss. Byte counts flow from transfer
 * events to the progress object behind the card; a dismissal flows the other way, from Feedback
 * through the shared cancel token into the transfer. The shared flag running_ records whether the
 * dialog has already been dismissed or closed. download uses this object across its awaits, so the
 * object must outlive that coroutine.
 */
#include "browser/preview/DownloadProgressDialog.h"

#include "core/Feedback.h"
#include "core/Translate.h"
#include "storage/S3Transport.h"

#include <QTimer>
#include <stdexcept>

namespace tessary {

// Members are built in declaration order: the token first because the progress object takes it,
// then the progress object, so it is in place before the dialog asks for its card.
DownloadProgressDialog::DownloadProgressDialog(const RemoteEntry& entry,
                                               std::function<FeatureUsageReporter&()> reporter)
    : cancelToken_(std::make_shared<S3CancelToken>()),
      progress_(std::make_unique<DownloadProgress>(entry, cancelToken_)),
      dialog_(std::make_shared<ProgressDialogGuard>(
          ProgressDialogOptions{.dismissible = true, .content = DownloadProgress::cardSource()})),
      reporter_(std::move(reporter))
{
    // The progress object lives exactly as long as the download: while it does, a hidden dialog
    // means the user dismissed it.
    QObject::connect(&Feedback::instance(), &Feedback::progressChanged, progress_.get(),
                     [running = running_, token = cancelToken_] {
                         // The flag is cleared before cancelling, so further progressChanged
                         // signals do not fire the token again.
                         if (*running && !Feedback::instance().progressShowing()) {
                             *running = false;
                             token->cancel();
                         }
                     });
}

DownloadProgressDialog::~DownloadProgressDialog()
{
    // This also drops the connection made in the constructor, whose context is progress_, so
    // hiding the dialog below cannot count as a dismissal.
    progress_.reset();
    if (!*running_)
        return;
    *running_ = false;
    // The captured shared pointer keeps the guard alive until the event loop runs the timer, after
    // this object is gone.
    QTimer::singleShot(0, [dialog = dialog_] { dialog->hide(); });
}

void DownloadProgressDialog::setLoaded(qint64 bytes) { progress_->setLoaded(bytes); }

bool DownloadProgressDialog::cancelled() const { return cancelToken_->isCancelled(); }

QCoro::Task<bool> DownloadProgressDialog::download(std::optional<QString> file, QByteArray* bytes, QByteArray url,
                                                   StorageProfile profile, DownloadedFileAccess access)
{
    const TransferEventCallback onEvent = [this](const TransferEvent& event) {
        if (event.code == TransferEventCode::progress)
            setLoaded(event.bytes);
    };
    try {
        co_await downloadObject(std::move(file), bytes, std::move(url), onEvent, cancelToken_, std::move(profile), false,
                                access, {}, reporter_);
        co_return true;
    } catch (const AppError& error) {
        // A cancellation can arrive marked as one or as another AppError after the token fired;
        // both stay quiet.
        if (!error.isCancel && !cancelled())
            showSnackMessage(translate(QStringLiteral("Could not download file, try again")));
        co_return false;
    } catch (...) {
        // Our own token fired: the user dismissed the dialog, which says enough.
        if (cancelled())
            co_return false;
        throw;
    }
}

} // namespace tessary
