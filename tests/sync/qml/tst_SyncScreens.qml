import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Core
import Tessary.Feedback
import Tessary.SyncProbe
import "qrc:/qml/sync"

// The sync folders and conflicts screens over the real repositories, runner and engine and a
// bucket of the S3 test server: the modes offered, the warning, adding pairs, the tiles, the
// start/stop and delete sequences, the logs button and the conflict actions.
Item {
    id: window
    width: 900
    height: 720

    Component {
        id: syncScreen
        SyncScreen { anchors.fill: parent }
    }
    Component {
        id: conflictsScreen
        SyncConflictsScreen { anchors.fill: parent }
    }

    SignalSpy {
        id: toasts
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        id: test
        name: "SyncScreens"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function openScreen() {
            const screen = createTemporaryObject(syncScreen, window)
            verify(screen)
            tryCompare(screen.state, "loading", false)
            return screen
        }

        function lastToast() {
            return toasts.count > 0 ? toasts.signalArguments[toasts.count - 1][0] : ""
        }

        // The add-pair flow up to the remote location dialog, with `folder` chosen.
        function startAdding(screen, folder) {
            screen.chooseFolder = function(done) { done(folder) }
            mouseClick(item(screen, "addPairButton"))
            const modeDialog = item(screen, "selectModeDialog")
            tryCompare(modeDialog, "opened", true)
            mouseClick(item(modeDialog.footer, "modeContinue"))
            const remoteDialog = item(screen, "remoteLocationDialog")
            tryCompare(remoteDialog, "opened", true)
            return remoteDialog
        }

        function finishAdding(screen, remoteText) {
            const dialog = item(screen, "remoteLocationDialog")
            item(dialog, "remoteLocationField").text = remoteText
            mouseClick(item(dialog.footer, "remoteFinish"))
            return dialog
        }

        function pairsOf(folder) {
            return SyncProbe.storedPairs().filter(function(pair) { return pair.localPath === folder })
        }

        function tileParts(tile) {
            const texts = []
            for (let i = 0; ; ++i) {
                const part = findChild(tile, "syncFolderPart_" + i)
                if (!part)
                    return texts
                texts.push(part.text)
            }
        }

        function init() {
            SyncProbe.holdRuns(false)
            SyncProbe.dismissWarning()
            SyncProbe.setVersioning(undefined)
            SyncProbe.removeAllPairs()
            SyncProbe.clearRows()
            toasts.clear()
        }

        function cleanup() {
            SyncProbe.holdRuns(false)
            tryVerify(function() { return SyncProbe.idle() }, 20000)
        }

        function test_modesOffered_data() {
            const all = ["Two-way", "To local", "To local (don't delete locally)", "To remote",
                         "To remote (don't delete remotely)", "To remote (compatibility mode)"]
            return [
                {tag: "versioned", versioning: true, labels: all, selected: "Two-way"},
                {tag: "flag absent", versioning: undefined, labels: all, selected: "Two-way"},
                {tag: "no versioning", versioning: false, labels: ["To remote (compatibility mode)"],
                 selected: "To remote (compatibility mode)"},
            ]
        }
        function test_modesOffered(data) {
            SyncProbe.setVersioning(data.versioning)
            const screen = openScreen()
            compare(screen.state.modeLabels, data.labels)
            mouseClick(item(screen, "addPairButton"))
            const dropdown = item(screen, "syncModeDropdown")
            tryCompare(item(screen, "selectModeDialog"), "opened", true)
            compare(dropdown.count, data.labels.length)
            compare(dropdown.currentText, data.selected)
            if (data.labels.length > 1) {
                dropdown.activated(3)
                compare(screen.state.selectedModeIndex, 3)
                compare(dropdown.currentText, "To remote")
            }
        }

        function test_openingReportsTheSyncFeature() {
            SyncProbe.forgetReports()
            openScreen()
            compare(SyncProbe.reported, ["sync"])
        }

        // Qt Quick's own chooser (no desktop dialog here): a folder without sub-folders, shown from
        // inside, can be the one chosen.
        function test_folderChooserAcceptsAnEmptyFolderFromInside() {
            const screen = openScreen()
            const folder = SyncProbe.newFolder()
            let chosen = null
            screen.folderDialog.currentFolder = "file://" + folder
            screen.chooseFolder(function(path) { chosen = path })
            tryVerify(() => screen.folderDialog.visible, 3000, "the chooser did not open")
            let open = null
            tryVerify(() => (open = buttonIn(window.Overlay.overlay, "Open")) !== null, 3000, "no Open button")
            tryVerify(() => open.enabled, 3000, "Open stays disabled")
            mouseClick(open)
            tryVerify(() => chosen !== null)
            compare(chosen, folder)
        }

        function buttonIn(root, text) {
            if (!root)
                return null
            if (root.text === text && "checkable" in root && root.visible)
                return root
            for (let i = 0; i < root.children.length; ++i) {
                const found = buttonIn(root.children[i], text)
                if (found)
                    return found
            }
            return null
        }

        function test_withoutProfileTheListIsEmpty() {
            SyncProbe.storePair(SyncProbe.newFolder(), "docs/kept/", {})
            SyncProbe.clearProfile()
            const screen = openScreen()
            compare(screen.state.folders.length, 0)
            verify(item(screen, "scrollControllerSyncSettings").visible)
            compare(item(screen, "syncFoldersLoading").visible, false)
        }

        function test_warningOnFirstOpeningOnly() {
            SyncProbe.forgetWarning()
            SyncProbe.attachWindow(window)
            let screen = openScreen()
            tryVerify(function() { return SyncProbe.warningDialog() !== null })
            const dialog = SyncProbe.warningDialog()
            compare(item(dialog, "warningTitle").text, "Experimental tool")
            compare(String(item(dialog, "warningIcon").color), "#ff5722")
            const lines = item(dialog, "warningMessage").text.split("\n")
            compare(lines.length, 6)
            compare(lines[0], "Sync is currently in the experimental phase and not ready for production use.")
            compare(lines[4], "")
            compare(lines[5], "We would appreciate your feedback, so we can improve this tool.")
            mouseClick(item(dialog, "warningConfirm"))
            tryVerify(function() { return SyncProbe.warningDialog() === null })
            screen.destroy()
            screen = openScreen()
            wait(0)
            compare(SyncProbe.warningDialog(), null, "shown a second time")
        }

        function test_remoteLocations_data() {
            return [
                {tag: "trailing slashes", typed: "docs/photos//", stored: "docs/photos/"},
                {tag: "bucket root", typed: "/", stored: "/"},
                {tag: "one name", typed: "docs", stored: "docs/"},
                {tag: "nested with slash", typed: "docs/a/b/", stored: "docs/a/b/"},
                {tag: "leading slash", typed: "/Photos", error: "Remote location cannot start with \"/\""},
                {tag: "empty", typed: "", error: "This field cannot be empty"},
            ]
        }
        function test_remoteLocations(data) {
            const screen = openScreen()
            const folder = SyncProbe.newFolder()
            startAdding(screen, folder)
            const dialog = finishAdding(screen, data.typed)
            if (data.error) {
                compare(item(dialog, "remoteLocationError").text, data.error)
                verify(dialog.opened, "the dialog stays open")
                compare(pairsOf(folder).length, 0)
                return
            }
            tryCompare(dialog, "visible", false)
            const pairs = pairsOf(folder)
            compare(pairs.length, 1)
            compare(pairs[0].remotePath, data.stored)
            const title = data.stored === "/" ? "/" : data.stored.slice(0, -1)
            verify(screen.state.folders.some(function(tile) { return tile.title === title }), title)
        }

        function test_addingStoresWatchesSyncsAndReplaces() {
            SyncProbe.putRemote("docs/added/a.txt", "remote a")
            const screen = openScreen()
            const folder = SyncProbe.newFolder()
            startAdding(screen, folder)
            finishAdding(screen, "docs/added")
            tryVerify(function() { return lastToast() === "Sync entry added" }, 5000, "Sync entry added")
            verify(SyncProbe.watching(folder, "docs/added/"))
            tryVerify(function() { return pairsOf(folder).length === 1 && pairsOf(folder)[0].synced })
            compare(SyncProbe.localFiles(folder), ["a.txt"])
            compare(screen.state.folders.length, 1)
            compare(screen.state.folders[0].title, "docs/added")
            tryCompare(item(screen, "remoteLocationDialog"), "visible", false)

            startAdding(screen, folder)
            finishAdding(screen, "docs/added/")
            tryCompare(toasts, "count", 2)
            compare(pairsOf(folder).length, 1, "the same two paths replace the row")
        }

        function test_tileSubtitles_data() {
            return [
                {tag: "synced", fields: {syncedMinutesAgo: 5}, extra: ["Synced: 5 minutes ago"]},
                {tag: "error", fields: {error: "Missing local folder"}, extra: ["Error: Missing local folder"]},
                {tag: "conflict", fields: {conflict: true}, extra: ["Conflict"]},
                {tag: "stopped", fields: {enabled: false}, extra: ["Stopped"]},
                {tag: "together", fields: {syncedMinutesAgo: 120, error: "boom", conflict: true, enabled: false},
                 extra: ["Synced: 2 hours ago", "Error: boom", "Conflict", "Stopped"]},
                {tag: "plain", fields: {}, extra: []},
            ]
        }
        function test_tileSubtitles(data) {
            const folder = SyncProbe.newFolder()
            SyncProbe.storePair(folder, "docs/tile/", data.fields)
            const screen = openScreen()
            const tile = item(screen, "syncFolderTile_0")
            compare(item(tile, "syncFolderTitle").text, "docs/tile")
            compare(tileParts(tile), [folder, "Two-way"].concat(data.extra))
            compare(item(tile, "conflictsButton").visible, !!data.fields.conflict)
            for (let i = 2; i < 2 + data.extra.length; ++i) {
                const part = item(tile, "syncFolderPart_" + i)
                if (part.text === "Stopped")
                    verify(Qt.colorEqual(part.color, tile.stoppedColor))
                else if (part.text.indexOf("Synced") !== 0)
                    verify(Qt.colorEqual(part.color, tile.errorColor), part.text)
            }
        }

        function test_ringWhileOnlyAPathSyncs() {
            const folder = SyncProbe.newFolder()
            SyncProbe.storePair(folder, "docs/ring/", {})
            const screen = openScreen()
            const tile = item(screen, "syncFolderTile_0")
            const ring = item(tile, "syncRunningRing")
            compare(ring.visible, false)
            SyncProbe.holdRuns(true)
            SyncProbe.runPath(folder, "docs/ring/", "a.txt")
            tryCompare(ring, "visible", true)
            compare(findChild(screen, "syncFolderTile_0"), tile, "the tiles stay while runs come and go")
            SyncProbe.holdRuns(false)
            tryCompare(ring, "visible", false)
        }

        function test_toggleAndDeleteSequences() {
            const folder = SyncProbe.newFolder()
            SyncProbe.storePair(folder, "docs/toggle/", {})
            const screen = openScreen()
            mouseClick(item(item(screen, "syncFolderTile_0"), "toggleButton"))
            tryVerify(function() { return !pairsOf(folder)[0].enabled })
            compare(SyncProbe.stopRequests(folder, "docs/toggle/"), 1)
            compare(SyncProbe.watching(folder, "docs/toggle/"), false)
            tryVerify(function() { return screen.state.folders[0].enabled === false })

            mouseClick(item(item(screen, "syncFolderTile_0"), "toggleButton"))
            tryVerify(function() { return pairsOf(folder)[0].enabled })
            tryVerify(function() { return SyncProbe.watching(folder, "docs/toggle/") })
            compare(SyncProbe.stopRequests(folder, "docs/toggle/"), 0)
            tryVerify(function() { return pairsOf(folder)[0].synced })

            mouseClick(item(item(screen, "syncFolderTile_0"), "deleteButton"))
            tryVerify(function() { return lastToast() === "Entry deleted successfully" }, 5000, "Entry deleted successfully")
            compare(pairsOf(folder).length, 0)
            compare(SyncProbe.watching(folder, "docs/toggle/"), false)
            compare(SyncProbe.stopRequests(folder, "docs/toggle/"), 1)
            compare(screen.state.folders.length, 0)
        }

        // A stopped pair whose folder was emptied: its Start asks before the run deletes the files
        // remotely, and deletes them only when confirmed.
        function test_startAsksBeforeDeletingMostFiles_data() {
            return [{tag: "confirmed", confirm: true}, {tag: "declined", confirm: false}]
        }
        function test_startAsksBeforeDeletingMostFiles(data) {
            SyncProbe.attachWindow(window)
            const folder = SyncProbe.newFolder()
            // A remote folder of its own: the other case's deletions leave delete markers.
            const remote = "docs/guard-" + data.tag + "/"
            SyncProbe.syncFiles(folder, remote, 12)
            const inPair = function() {
                return SyncProbe.remoteFiles().filter(function(name) { return name.indexOf(remote.slice(5)) === 0 }).length
            }
            compare(inPair(), 12)
            SyncProbe.removeFiles(folder)
            SyncProbe.storePair(folder, remote, {enabled: false})
            const screen = openScreen()
            mouseClick(item(item(screen, "syncFolderTile_0"), "toggleButton"))
            tryVerify(function() { return SyncProbe.confirmDialog() !== null }, 10000)
            const dialog = SyncProbe.confirmDialog()
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Confirm deletion")
            compare(item(dialog, "confirmMessage").text,
                    "Sync [" + folder + "] would delete 12 of 12 files in the remote folder. Delete them?")
            compare(item(dialog, "confirmAccept").text, "Delete")
            mouseClick(item(dialog, data.confirm ? "confirmAccept" : "confirmCancel"))
            tryVerify(function() { return SyncProbe.idle() && pairsOf(folder)[0].enabled }, 20000)
            tryVerify(function() { return SyncProbe.idle() })
            if (data.confirm) {
                compare(inPair(), 0)
                compare(pairsOf(folder)[0].error, "")
            } else {
                compare(inPair(), 12)
                compare(pairsOf(folder)[0].error,
                        "Sync [" + folder + "] would delete 12 of 12 files in the remote folder; nothing was deleted")
            }
            compare(SyncProbe.confirmDialog() === null || !SyncProbe.confirmDialog().visible, true, "asked once")
        }

        function test_logsButtonOpensThePairsLog() {
            const folder = SyncProbe.newFolder()
            SyncProbe.storePair(folder, "docs/logs/", {})
            const screen = openScreen()
            const name = SyncProbe.loggerName(folder, "docs/logs/")
            verify(/^sync-[0-9a-f]{10}$/.test(name), name)
            mouseClick(item(item(screen, "syncFolderTile_0"), "logsButton"))
            tryCompare(Core.router, "location", "/logs/" + name)
            compare(Core.router.pages[Core.router.depth - 1].arguments.loggerName, name)
            Core.router.pop()
        }

        function test_conflicts_data() {
            return [
                {tag: "deleted_locally_remote_exists", label: "Deleted locally, but remote version has changed", action: "delete"},
                {tag: "different_versions", label: "Different versions on both sides", action: "delete"},
                {tag: "different_versions_encryption", label: "Can't verify encrypted object (work in progress)", action: ""},
                {tag: "different_versions_multipart", label: "Can't verify objects uploaded using multipart upload (work in progress)", action: ""},
                {tag: "remote_update_local_changed", label: "Remote updated, but local version has changed", action: "delete"},
                {tag: "deleted_remotely_local_noinfo", label: "Deleted remotely, but no cached version locally", action: "upload"},
                {tag: "deleted_remotely_local_untracked", label: "Deleted remotely, but different version locally", action: "upload"},
                {tag: "deleted_remotely_local_unknown", label: "Deleted remotely", action: "upload"},
            ]
        }
        function test_conflicts(data) {
            SyncProbe.putConflict("c.txt", data.tag)
            const screen = createTemporaryObject(conflictsScreen, window)
            tryCompare(screen.state, "loading", false)
            const tile = item(screen, "syncConflictTile_0")
            compare(item(tile, "syncConflictTitle").text, "docs/c.txt")
            compare(item(tile, "syncConflictLabel").text, data.label)
            const upload = item(tile, "markForUploadButton")
            const remove = item(tile, "deleteEntryButton")
            compare(upload.visible, data.action === "upload")
            compare(remove.visible, data.action === "delete")
            if (data.action === "")
                return
            mouseClick(data.action === "upload" ? upload : remove)
            if (data.action === "upload") {
                tryVerify(function() { return lastToast() === "Conflict marked as 'remote upload'. Please rerun sync." }, 5000, "Conflict marked as 'remote upload'. Please rerun sync.")
                compare(SyncProbe.resolutionOf("c.txt"), "upload")
            } else {
                tryVerify(function() { return lastToast() === "Conflict cache deleted. If you've already resolved your conflict, please rerun sync." }, 5000, "Conflict cache deleted. If you've already resolved your conflict, please rerun sync.")
                compare(SyncProbe.resolutionOf("c.txt"), "gone")
            }
            compare(screen.state.conflicts.length, 1, "the list stays as it was")
            verify(findChild(screen, "syncConflictTile_0"))
        }

        // Both screens with tiles in every state, kept for a person to look at
        // (tests/sync/screenshots.sh renders them under xvfb).
        function test_screenshots() {
            SyncProbe.storePair(SyncProbe.newFolder(), "docs/Photos/", {syncedMinutesAgo: 5})
            SyncProbe.storePair(SyncProbe.newFolder(), "docs/Work/", {error: "Missing local folder", conflict: true})
            SyncProbe.storePair(SyncProbe.newFolder(), "/", {enabled: false})
            const screen = openScreen()
            waitForRendering(screen)
            grabImage(screen).save(SyncProbe.artefactDir + "/sync-folders.png")
            screen.destroy()
            for (const kind of ["different_versions", "deleted_remotely_local_unknown", "different_versions_multipart"])
                SyncProbe.putConflict(kind + ".txt", kind)
            const conflicts = createTemporaryObject(conflictsScreen, window)
            tryCompare(conflicts.state, "loading", false)
            waitForRendering(conflicts)
            grabImage(conflicts).save(SyncProbe.artefactDir + "/sync-conflicts.png")
        }
    }
}
