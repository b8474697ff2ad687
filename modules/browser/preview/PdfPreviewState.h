#pragma once

#include "browser/preview/PreviewViewState.h"

#include <QTemporaryFile>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <memory>

namespace tessary {

// The PDF view (QML "PdfPreviewState" of "Tessary.Browser"): after the view's first frame it
// loads the document (loadDocumentBytes); `source` stays empty until a copy is there, and the
// view shows the not-available view until the renderer has opened it.
class PdfPreviewState : public PreviewViewState {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit PdfPreviewState(QObject* parent = nullptr);
    ~PdfPreviewState() override;

    QUrl source() const { return source_; }
    bool loading() const { return loading_; }

    // Loads once; a failure that escapes the loader is logged and leaves the view not available.
    Q_INVOKABLE void start();
    QCoro::Task<> load();

Q_SIGNALS:
    void changed();

private:
    void openBytes(const QByteArray& bytes);

    QUrl source_;
    bool loading_ = false;
    bool started_ = false;
    // The renderer opens files only: bytes downloaded into memory (the web) are put into a file
    // readable by the user only, removed with the view.
    std::unique_ptr<QTemporaryFile> memoryCopy_;
};

} // namespace tessary
