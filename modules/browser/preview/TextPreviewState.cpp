/*
 * Drives the text view from loading through editing to saving, with one changed() signal for all
 * its properties. The decoded form from load() stays in form_, whose text the editor overwrites
 * while its line ending and byte order mark wait for the next save. The coroutines can outlive the
 * view, so each holds a guarded pointer and checks it before touching members after a wait.
 */
#include "browser/preview/TextPreviewState.h"

#include "browser/preview/PreviewLoaders.h"
#include "browser/preview/PreviewSeams.h"
#include "core/ConfirmDialog.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/SecretMask.h"

#include <QPointer>
#include <stdexcept>

namespace tessary {

TextPreviewState::TextPreviewState(QObject* parent) : PreviewViewState(parent) {}

void TextPreviewState::setText(const QString& text)
{
    // An editor that writes back the text it was just given stops here, so the change signal does
    // not go round in a loop.
    if (form_.text == text)
        return;
    form_.text = text;
    Q_EMIT changed();
}

bool TextPreviewState::showsEditButton() const
{
    // The services are tested before the location, since asking for the location without them
    // throws.
    return !loading_ && errorText_.isEmpty() && form_.editable && services() && !inSharedFilesLocation();
}

void TextPreviewState::setLoading(bool loading)
{
    loading_ = loading;
    Q_EMIT changed();
}

QCoro::Task<> TextPreviewState::load()
{
    QPointer<TextPreviewState> self(this);
    try {
        TextContent content = co_await loadTextContent(entry(), inOfflineLocation(), offlineFiles(), locationProfile());
        if (!self)
            co_return;
        errorText_ = content.errorText;
        if (content.text) {
            form_ = std::move(*content.text);
            // Loaded text counts as saved, so entering editing alone does not make the view report
            // unsaved changes.
            savedText_ = form_.text;
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        instanceLogger().severe(QStringLiteral("Text preview failed"), QString::fromUtf8(error.what()));
        errorText_ = QString::fromUtf8(error.what());
    }
    setLoading(false);
}

// The task is dropped on purpose: it starts running at once and carries on without being awaited.
void TextPreviewState::start() { load(); }

QCoro::Task<> TextPreviewState::press()
{
    if (!editing_) {
        editing_ = true;
        Q_EMIT changed();
        co_return;
    }
    QPointer<TextPreviewState> self(this);
    // Entry, text and bytes are copied before the wait, so the upload does not depend on the view
    // still being there or on what is typed meanwhile.
    const RemoteEntry saved = entry();
    const QString text = form_.text;
    const QByteArray bytes = encodePreviewText(text, form_);
    setLoading(true);
    try {
        const bool uploaded = co_await saveEditedText(saved, bytes);
        if (uploaded) {
            // The toast is shown even when the view has gone, so the user still learns how the
            // save ended.
            showToast(savedMessage);
            if (self) {
                editing_ = false;
                // This records the text that was uploaded, not the current one: anything changed
                // during the upload still differs from it.
                savedText_ = text;
            }
        } else {
            showErrorToast(saveFailedMessage);
        }
    } catch (const std::exception& error) {
        const QString text = maskSecrets(QString::fromUtf8(error.what()));
        instanceLogger().warning(QStringLiteral("Saving the edited text failed"), text);
        showErrorToast(text);
    }
    if (self)
        setLoading(false);
}

void TextPreviewState::pressButton() { press(); }

QCoro::Task<> TextPreviewState::askToLeave()
{
    QPointer<TextPreviewState> self(this);
    try {
        const std::optional<bool> leave =
            co_await showConfirmDialog(QStringLiteral("Leave"), QStringLiteral("Your changes to this file are not saved."),
                                       QStringLiteral("Unsaved changes"));
        // A dialog closed without an answer counts as a refusal to leave.
        if (self && leave.value_or(false))
            Q_EMIT leaveConfirmed();
    } catch (const std::logic_error& error) {
        // No window to ask on: the changes stay, and so does the view.
        instanceLogger().warning(QStringLiteral("Cannot ask before leaving the text editor"),
                                 QString::fromUtf8(error.what()));
    }
}

void TextPreviewState::confirmLeave() { askToLeave(); }

} // namespace tessary
