#pragma once

#include "browser/listing/Location.h"
#include "browser/preview/PlayerPreviewState.h"
#include "browser/preview/PreviewSeams.h"
#include "core/AppGlobals.h"
#include "support/BrowserStateFixture.h"
#include "support/ConfirmDialogLookup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QVariant>

namespace tessary::test {

// The preview views' files: documents kept offline in the shared browser fixture, a stand-in
// for the preview-cache download, and a raw video clip on disk for the player.
class PreviewViewsProbe : public QObject {
    Q_OBJECT
public:
    explicit PreviewViewsProbe(BrowserStateFixture& browser) : browser_(browser) {}
    ~PreviewViewsProbe() override
    {
        previewSeams().downloadToPreviewCache = {};
        PlayerPreviewState::setPlayerOptionsForTesting({});
    }

    // A two-page PDF kept offline, the browser in the offline root.
    Q_INVOKABLE QVariant offlinePdf()
    {
        QByteArray pdf;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A5));
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("Sans"), 48));
            painter.drawText(QPointF(200, 600), QStringLiteral("Page one"));
            writer.newPage();
            painter.drawText(QPointF(200, 600), QStringLiteral("Page two"));
        }
        return offline(QStringLiteral("docs/two-pages.pdf"), QStringLiteral("pdf"), pdf);
    }

    // The views' dialogs open on the item's window.
    Q_INVOKABLE void attachWindow(QQuickItem* item) { rootNavigatorKey().attach(item); }
    // The confirmation dialog on the attached window, or null.
    Q_INVOKABLE QObject* confirmDialog() const { return test::openConfirmDialog(); }

    // A text file kept offline, the browser in the offline root.
    Q_INVOKABLE QVariant offlineText(const QString& text)
    {
        return offline(QStringLiteral("docs/notes.txt"), QStringLiteral("text"), text.toUtf8());
    }

    // A PDF of the bucket root whose preview-cache download fails (gives no file).
    Q_INVOKABLE QVariant pdfWhoseDownloadFails()
    {
        previewSeams().downloadToPreviewCache = [this](RemoteEntry) -> QCoro::Task<std::optional<QString>> {
            ++cacheDownloads_;
            co_return std::nullopt;
        };
        Location root;
        initRootLocation(root);
        browser_.openLocation(root);
        return QVariant::fromValue(BrowserStateFixture::file(QStringLiteral("docs/remote.pdf"), QStringLiteral("pdf"), 100));
    }
    Q_INVOKABLE int cacheDownloads() const { return cacheDownloads_; }

    // A video whose stream address is a raw clip on disk (about 11 MiB, 1 s), the browser in the
    // bucket root.
    Q_INVOKABLE QVariant localClip()
    {
        const QString path = files_.filePath(QStringLiteral("clip.y4m"));
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArrayLiteral("YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C420jpeg\n"));
            const int luma = 640 * 480;
            for (int frame = 0; frame < 25; ++frame) {
                QByteArray picture(luma + luma / 2, '\x80');
                // A bright left half and a dark right half, with coloured chroma.
                for (int i = 0; i < luma; ++i)
                    picture[i] = (i % 640) < 320 ? char(220) : char(30);
                for (int i = luma; i < picture.size(); ++i)
                    picture[i] = char(60);
                file.write("FRAME\n");
                file.write(picture);
            }
        }
        Location root;
        initRootLocation(root);
        browser_.openLocation(root);
        RemoteEntry entry = BrowserStateFixture::file(QStringLiteral("clips/clip.y4m"), QStringLiteral("video"),
                                                      QFileInfo(path).size());
        entry.streamUrl = path;
        return QVariant::fromValue(entry);
    }

    // Where a screen test puts its screenshots.
    Q_INVOKABLE QString artefact(const QString& name) const
    {
        QDir().mkpath(QStringLiteral(BROWSER_ARTEFACT_DIR));
        return QStringLiteral(BROWSER_ARTEFACT_DIR "/") + name;
    }

private:
    QVariant offline(const QString& key, const QString& type, const QByteArray& content)
    {
        const RemoteEntry entry = BrowserStateFixture::file(key, type, content.size());
        const QString path = browser_.offlineFiles.offlineFilePath(entry, *browser_.env.session.activeProfile());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.close();
        browser_.keepOffline({entry});
        Location offlineRoot;
        initOfflineRootLocation(offlineRoot);
        browser_.openLocation(offlineRoot);
        return QVariant::fromValue(entry);
    }

    BrowserStateFixture& browser_;
    QTemporaryDir files_;
    int cacheDownloads_ = 0;
};

} // namespace tessary::test
