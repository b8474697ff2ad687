/*
 * Draws an mpv player's pictures inside a Qt Quick scene. When the scene graph asks the item for a
 * renderer, the item hands over the player's handle, and the renderer builds an mpv render context
 * on it and draws into the item's framebuffer. New pictures travel the other way: mpv's callback
 * queues an update() on the item, which brings the scene graph back to render(). Without a handle
 * or a render context the renderer stays in place but draws nothing.
 */
#include "browser/preview/MpvVideoItem.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <mpv/render_gl.h>

namespace tessary {

namespace {

// mpv finds its OpenGL functions by name through this, so a context has to be current on the
// calling thread; without one each lookup gives null.
void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    MpvRenderer(std::shared_ptr<mpv_handle> handle, MpvVideoItem* item) : handle_(std::move(handle)), item_(item)
    {
        if (!handle_)
            return;
        mpv_opengl_init_params glInit{glProcAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        // A failed creation leaves context_ null, which is what render() and the destructor test
        // before they touch it.
        if (mpv_render_context_create(&context_, handle_.get(), params) < 0) {
            context_ = nullptr;
            return;
        }
        // From mpv's thread: a new picture is ready; the item asks the scene graph for a frame.
        mpv_render_context_set_update_callback(
            context_,
            [](void* renderer) {
                const QPointer<MpvVideoItem> item = static_cast<MpvRenderer*>(renderer)->item_;
                // The call is queued to the item's own thread, because update() must not run on
                // mpv's thread and mpv allows no calls to its API from inside this callback.
                if (item)
                    QMetaObject::invokeMethod(item.data(), "update", Qt::QueuedConnection);
            },
            this);
    }

    // The render context goes first; the handle it uses may go with it (the player is gone).
    ~MpvRenderer() override
    {
        if (context_)
            mpv_render_context_free(context_);
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (!context_)
            return;
        QOpenGLFramebufferObject* target = framebufferObject();
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
        // mpv draws unflipped here and the item's constructor mirrors the result, so a change to
        // one needs the opposite change to the other or the picture stands on its head.
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context_, params);
        // mpv leaves its own OpenGL state behind; without the reset the scene graph would go on
        // drawing the rest of the window with it.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    // A share of the player's handle, so it outlives the render context even when the player is
    // destroyed first.
    std::shared_ptr<mpv_handle> handle_;
    QPointer<MpvVideoItem> item_;
    mpv_render_context* context_ = nullptr;
};

} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem* parent) : QQuickFramebufferObject(parent)
{
    setMirrorVertically(true);
}

bool MpvVideoItem::sceneUsesOpenGL()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen")
           && QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
}

void MpvVideoItem::requestOpenGlScene()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

void MpvVideoItem::setPlayer(MpvPlayer* player)
{
    if (player_ == player)
        return;
    player_ = player;
    Q_EMIT playerChanged();
    update();
}

QQuickFramebufferObject::Renderer* MpvVideoItem::createRenderer() const
{
    // The scene graph asks once, when the item is first drawn; the player is set by then.
    auto* self = const_cast<MpvVideoItem*>(this);
    return new MpvRenderer(player_ ? player_->handle() : nullptr, self);
}

} // namespace tessary
