import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.PreviewViewsProbe
import "qrc:/qml/browser/preview"

// The preview views over the shared browser fixture: the text view with its Edit/Save button, the
// PDF view from an offline copy and after a failed download, and the desktop player (its
// pictures on a display, the not-available view offscreen).
Item {
    id: window
    width: 640
    height: 640

    Component { id: textView; TextPreview { anchors.fill: parent } }
    Component { id: pdfView; PdfPreview { anchors.fill: parent } }
    Component { id: desktopPlayer; DesktopPlayerPreview { anchors.fill: parent } }

    TestCase {
        name: "PreviewViews"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function test_textViewShowsTheTextAndTurnsEditIntoSave() {
            const view = createTemporaryObject(textView, window, {entry: PreviewViewsProbe.offlineText("Grüße\nzweite Zeile\n")})
            tryVerify(() => !view.state.loading)
            compare(item(view, "textBody").text, "Grüße\nzweite Zeile\n")
            compare(item(view, "previewTitle").text, "Preview")
            const button = item(view, "editSaveButton")
            verify(button.visible)
            compare(button.text, "Edit")
            verify(item(view, "textBody").readOnly)
            mouseClick(button)
            tryCompare(button, "text", "Save")
            verify(!item(view, "textBody").readOnly)
            grabImage(view).save(PreviewViewsProbe.artefact("text-preview.png"))
        }

        // Leaving the text view: at once without unsaved changes; with them only once the user
        // agrees.
        function test_leavingTheEditorWithUnsavedTextAsksFirst_data() {
            return [{tag: "viewing", edit: false, typed: "", answer: "", leaves: true},
                    {tag: "editing, unchanged", edit: true, typed: "", answer: "", leaves: true},
                    {tag: "changed, stay", edit: true, typed: "more", answer: "confirmCancel", leaves: false},
                    {tag: "changed, leave", edit: true, typed: "more", answer: "confirmAccept", leaves: true}]
        }
        function test_leavingTheEditorWithUnsavedTextAsksFirst(data) {
            PreviewViewsProbe.attachWindow(window)
            const view = createTemporaryObject(textView, window, {entry: PreviewViewsProbe.offlineText("first\n")})
            tryVerify(() => !view.state.loading)
            if (data.edit) {
                mouseClick(item(view, "editSaveButton"))
                tryVerify(() => view.state.editing)
            }
            item(view, "textBody").text += data.typed
            let left = false
            view.requestLeave(() => { left = true })
            if (data.answer === "") {
                compare(left, data.leaves)
                verify(!PreviewViewsProbe.confirmDialog())
                return
            }
            let dialog = null
            tryVerify(() => (dialog = PreviewViewsProbe.confirmDialog()) !== null && dialog.opened)
            verify(!left, "left before the answer")
            mouseClick(findChild(dialog.footer, data.answer))
            tryVerify(() => !PreviewViewsProbe.confirmDialog())
            compare(left, data.leaves)
            compare(item(view, "textBody").text, "first\n" + data.typed)
        }

        function test_pdfFromAnOfflineCopyShowsItsTwoPages() {
            const view = createTemporaryObject(pdfView, window, {entry: PreviewViewsProbe.offlinePdf()})
            tryVerify(() => view.opened, 10000)
            const pages = item(view, "pdfPages")
            verify(pages.visible)
            compare(pages.count, 2)
            verify(!item(view, "pdfUnavailable").visible)
            const first = item(view, "pdfPage0")
            tryCompare(first, "status", Image.Ready, 10000)
            grabImage(view).save(PreviewViewsProbe.artefact("pdf-preview.png"))
        }

        function test_pdfWhoseDownloadFailsShowsTheUnavailableView() {
            const before = PreviewViewsProbe.cacheDownloads()
            const view = createTemporaryObject(pdfView, window, {entry: PreviewViewsProbe.pdfWhoseDownloadFails()})
            tryVerify(() => PreviewViewsProbe.cacheDownloads() === before + 1)
            tryVerify(() => !view.state.loading)
            verify(!view.opened)
            const unavailable = item(view, "pdfUnavailable")
            verify(unavailable.visible)
            compare(item(unavailable, "unavailableMessage").text, "File preview not available")
        }

        function test_desktopPlayerOffscreenShowsTheUnavailableView() {
            const view = createTemporaryObject(desktopPlayer, window, {entry: PreviewViewsProbe.localClip()})
            if (view.state.drawsVideo)
                skip("this platform draws video: the picture test covers it")
            verify(item(view, "playerUnavailable").visible)
            verify(!item(view, "playerBox").visible)
            compare(view.player, null)
        }

        function test_desktopPlayerDrawsADecodedPicture() {
            const view = createTemporaryObject(desktopPlayer, window, {entry: PreviewViewsProbe.localClip()})
            if (!view.state.drawsVideo)
                skip("no OpenGL here: run under xvfb (ctest browser_qml_player_picture)")
            tryVerify(() => view.player !== null && view.player.position > 0.3, 20000)
            view.player.paused = true
            const box = item(view, "playerBox")
            verify(!item(view, "playerUnavailable").visible)
            compare(box.width, window.width)
            compare(box.height, window.width * 9 / 16)
            wait(300)
            const image = grabImage(view)
            image.save(PreviewViewsProbe.artefact("desktop-player.png"))
            // The clip's left half is bright, its right half dark: a decoded picture, not the
            // black box.
            const y = box.y + box.height / 2
            const left = image.pixel(box.x + box.width / 4, y)
            const right = image.pixel(box.x + box.width * 3 / 4, y)
            verify(left.r + left.g + left.b > 1.2, "left half " + left)
            verify(right.r + right.g + right.b < left.r + left.g + left.b - 0.6, "right half " + right)
        }
    }
}
