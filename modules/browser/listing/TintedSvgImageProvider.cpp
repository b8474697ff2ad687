/*
 * Rasterises an SVG resource and recolours it, answering image addresses that carry the path and
 * the colour together. tintedSvgSource writes the colour as the query, and requestImage cuts the
 * id at its last question mark to read both halves back. installOn has to run on an engine before
 * its QML loads such an address.
 */
#include "browser/listing/TintedSvgImageProvider.h"

#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>

namespace tessary {

TintedSvgImageProvider::TintedSvgImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void TintedSvgImageProvider::installOn(QQmlEngine& engine)
{
    if (!engine.imageProvider(QString::fromLatin1(providerId)))
        engine.addImageProvider(QString::fromLatin1(providerId), new TintedSvgImageProvider);
}

QImage TintedSvgImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype split = id.lastIndexOf(QLatin1Char('?'));
    const QString path = split < 0 ? id : id.left(split);
    // The hex keeps its alpha: "80ff0000" gives a half-transparent red. An id without a question
    // mark is drawn black.
    const QColor tint = split < 0 ? QColor(Qt::black) : QColor::fromRgba(id.mid(split + 1).toUInt(nullptr, 16));
    QSvgRenderer renderer(QStringLiteral(":/") + path);
    if (!renderer.isValid())
        return {};
    // With one side given, the default size scales in proportion: 24x24 asked for as 48x0 is
    // fitted over 48x1 and becomes 48x48. With both sides given, the shape may be stretched.
    QSize target = renderer.defaultSize();
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        target = requestedSize;
    else if (requestedSize.width() > 0 || requestedSize.height() > 0)
        target = target.scaled(requestedSize.expandedTo(QSize(1, 1)), Qt::KeepAspectRatioByExpanding);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // SourceIn keeps the alpha already painted and swaps the colour, so the transparent fill above
    // is what leaves the background empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    if (size)
        *size = image.size();
    return image;
}

QUrl tintedSvgSource(const QString& resourcePath, const QColor& tint)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QString::fromLatin1(TintedSvgImageProvider::providerId));
    // With a host set, the path must begin with a slash or the URL is invalid.
    url.setPath(resourcePath);
    // The colour as bare hex: a "#" would end the address before it reaches the provider.
    url.setQuery(QString::number(tint.rgba(), 16).rightJustified(8, QLatin1Char('0')));
    return url;
}

} // namespace tessary
