#pragma once

#include <QColor>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

class QQmlEngine;

namespace tessary {

// Draws an SVG resource in one colour: its shape filled with the colour, its own colours dropped.
// It renders on the CPU (QSvgRenderer, then SourceIn), so tinted icons show under the software
// scene graph as under any other. Ids are "<resource path without its leading "/">?<colour as AARRGGBB hex>"
// (tintedSvgSource).
class TintedSvgImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* providerId = "tintedsvg";

    TintedSvgImageProvider();

    // Installs the provider on the engine (which owns it); once per engine.
    static void installOn(QQmlEngine& engine);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The image address of the resource (a path such as "/qml/browser/assets/icons/x.svg") drawn in the
// colour.
QUrl tintedSvgSource(const QString& resourcePath, const QColor& tint);

} // namespace tessary
