#pragma once

#include "browser/preview/MpvPlayer.h"

#include <QPointer>
#include <QQuickFramebufferObject>

namespace tessary {

// The pictures of an MpvPlayer in the scene (QML "MpvVideoItem" of "Tessary.Browser"), drawn
// through mpv's OpenGL render API into the item's framebuffer. It needs the OpenGL scene graph
// (MpvVideoItem::sceneUsesOpenGL); the render context lives on the scene graph's thread and is
// freed with the item's renderer, before the player's handle that it shares.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    Q_PROPERTY(tessary::MpvPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit MpvVideoItem(QQuickItem* parent = nullptr);

    // The app asks for OpenGL where the platform has it (not under the offscreen platform, whose
    // software scene graph has none); only there can the item draw.
    static bool sceneUsesOpenGL();
    // Asks Qt Quick for the OpenGL scene graph where the platform has OpenGL. Call once the
    // application object exists and before the first window.
    static void requestOpenGlScene();

    MpvPlayer* player() const { return player_; }
    void setPlayer(MpvPlayer* player);
    Renderer* createRenderer() const override;

Q_SIGNALS:
    void playerChanged();

private:
    QPointer<MpvPlayer> player_;
};

} // namespace tessary
