/*
 * Brings a PDF to the view as a file address, loading it at most once through start(). A document
 * that already has a path is shown from there, while one that arrives as bytes is first written to
 * a temporary file.
 */
#include "browser/preview/PdfPreviewState.h"

#include "browser/preview/PreviewLoaders.h"
#include "browser/preview/PreviewState.h"

#include <QDir>
#include <QPointer>

namespace tessary {

PdfPreviewState::PdfPreviewState(QObject* parent) : PreviewViewState(parent) {}

PdfPreviewState::~PdfPreviewState() = default;

void PdfPreviewState::start()
{
    if (started_)
        return;
    // Set before load() runs, so a second start() during the wait does not begin another load.
    started_ = true;
    load();
}

QCoro::Task<> PdfPreviewState::load()
{
    QPointer<PdfPreviewState> self(this);
    loading_ = true;
    Q_EMIT changed();
    try {
        const DocumentSource document =
            co_await loadDocumentBytes(entry(), inOfflineLocation(), offlineFiles(), previewState(), locationProfile());
        // The view may have been destroyed during the wait, so self is tested before any member is
        // touched.
        if (!self)
            co_return;
        if (document.path)
            source_ = QUrl::fromLocalFile(*document.path);
        else if (!document.bytes.isEmpty())
            openBytes(document.bytes);
    } catch (...) {
        onPreviewError(std::current_exception(), locationProfile());
    }
    if (!self)
        co_return;
    loading_ = false;
    Q_EMIT changed();
}

void PdfPreviewState::openBytes(const QByteArray& bytes)
{
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tessary-preview-XXXXXX.pdf"));
    // A short write or a failed flush counts as failure, and source_ stays empty. The flush
    // matters because the renderer reads the file by name, not through this object.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        logPreviewFailure(file->errorString());
        return;
    }
    // Kept as a member because QTemporaryFile deletes its file when it is destroyed.
    memoryCopy_ = std::move(file);
    source_ = QUrl::fromLocalFile(memoryCopy_->fileName());
}

} // namespace tessary
