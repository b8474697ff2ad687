import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.Core
import Tessary.Feedback
import Tessary.LogsProbe
import "qrc:/qml/shell"

// The logs screen as the router opens it: "/logs" and "/logs/:loggerName".
Item {
    id: window
    width: 800
    height: 720

    AppShellNavigator {
        id: navigator
        anchors.fill: parent
    }

    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        name: "LogsScreen"
        when: windowShown

        readonly property string syncLogger: "sync-abcdefghij"

        function goTo(location) {
            Core.router.go(location)
            tryVerify(function() { return navigator.currentItem && navigator.currentItem.location === location
                                          && navigator.currentItem.screen && !navigator.busy }, 5000)
            waitForRendering(navigator)
            return navigator.currentItem.screen
        }

        function item(screen, name) {
            const found = findChild(screen, name)
            verify(found, "no item " + name)
            return found
        }

        // The tiles' texts, top to bottom.
        function shown(screen, name) {
            const list = item(screen, "logsList")
            const texts = []
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                texts.push(findChild(list.itemAtIndex(i), name).text)
            }
            return texts
        }

        function messages(screen) {
            return shown(screen, "logTitle").map(function(title) { return title.replace(/^.*<\/b>/, "") })
        }

        function init() {
            snacks.clear()
            LogsProbe.setRecords([
                {message: "sync started", context: syncLogger},
                {message: "Upload failed", level: "SEVERE", context: "instance"},
                {message: "retrying, \"soon\"", level: "WARNING", context: syncLogger},
                {message: "without a logger", level: "FINE"},
                {message: "sync done <b>", context: syncLogger},
            ])
        }

        function test_everyRecordNewestFirstWithItsLevelAndLogger() {
            const screen = goTo("/logs")
            compare(messages(screen), ["sync done &lt;b&gt;", "without a logger", "retrying, \"soon\"", "Upload failed",
                                       "sync started"])
            const titles = shown(screen, "logTitle")
            verify(titles[0].indexOf("#0 </font>") > 0 && titles[4].indexOf("#4 </font>") > 0, titles)
            compare(shown(screen, "logSubtitle"), [
                "[sync-abcdefghij] Logged on 01 May 2024 10:20:34.123",
                "[null] Logged on 01 May 2024 10:20:33.123",
                "[sync-abcdefghij] Logged on 01 May 2024 10:20:32.123",
                "[instance] Logged on 01 May 2024 10:20:31.123",
                "[sync-abcdefghij] Logged on 01 May 2024 10:20:30.123",
            ])
            const list = item(screen, "logsList")
            const dots = [0, 1, 2, 3].map(function(i) { return findChild(list.itemAtIndex(i), "levelDot").color })
            compare(String(dots[0]), String(Material.primary))  // INFO
            compare(String(dots[1]), "#9e9e9e")                  // any other level
            compare(String(dots[2]), "#ffab40")                  // WARNING
            compare(String(dots[3]), "#ff5252")                  // SEVERE
            const backgrounds = [0, 1, 2, 3].map(function(i) { return list.itemAtIndex(i).color })
            compare(backgrounds[0].a, 0)                         // INFO: transparent
            fuzzyCompare(backgrounds[1].a, 0.1, 0.01)            // other levels: the primary colour
            compare(backgrounds[1].b, Material.primary.b)
            fuzzyCompare(backgrounds[2].a, 0.075, 0.01)          // WARNING in the light theme
            compare(backgrounds[2].r, 1)
            fuzzyCompare(backgrounds[2].g, 0xAB / 255, 0.01)
            fuzzyCompare(backgrounds[3].a, 0.075, 0.01)          // SEVERE in the light theme
            fuzzyCompare(backgrounds[3].g, 0x52 / 255, 0.01)
        }

        function test_theListIsKeptFromTheFirstBuild() {
            let screen = goTo("/logs")
            LogsProbe.setRecords([{message: "logged while open", context: "instance"}])
            screen.width += 1 // a later layout pass
            waitForRendering(screen)
            compare(item(screen, "logsList").count, 5)
            goTo("/logs/instance")
            screen = goTo("/logs")
            compare(messages(screen), ["logged while open"])
        }

        function test_oneLoggersRecordsThroughTheRouteAndClearingOnlyThem() {
            const screen = goTo("/logs/" + syncLogger)
            compare(messages(screen), ["sync done &lt;b&gt;", "retrying, \"soon\"", "sync started"])
            mouseClick(item(screen, "clearLogsButton"))
            compare(item(screen, "logsList").count, 0)
            compare(LogsProbe.storedMessages(), ["without a logger", "Upload failed"])
        }

        function test_clearingEveryRecord() {
            const screen = goTo("/logs")
            mouseClick(item(screen, "clearLogsButton"))
            compare(item(screen, "logsList").count, 0)
            compare(LogsProbe.storedMessages(), [])
            // An empty store shows an empty list and no error.
            compare(goTo("/logs/" + syncLogger) && item(navigator.currentItem.screen, "logsList").count, 0)
            verify(!item(navigator.currentItem.screen, "logsError").visible)
        }

        function test_exportWritesTheShownRecordsAsCsv_data() {
            return [
                {tag: "one logger", location: "/logs/" + syncLogger, lines: [
                    "2024-05-01 10:20:34.123,INFO,\"sync-abcdefghij\",\"sync done <b>\",\"\"",
                    "2024-05-01 10:20:32.123,WARNING,\"sync-abcdefghij\",\"retrying, \"\"soon\"\"\",\"\"",
                    "2024-05-01 10:20:30.123,INFO,\"sync-abcdefghij\",\"sync started\",\"\""]},
                {tag: "all", location: "/logs", lines: [
                    "2024-05-01 10:20:34.123,INFO,\"sync-abcdefghij\",\"sync done <b>\",\"\"",
                    "2024-05-01 10:20:33.123,FINE,\"\",\"without a logger\",\"\"",
                    "2024-05-01 10:20:32.123,WARNING,\"sync-abcdefghij\",\"retrying, \"\"soon\"\"\",\"\"",
                    "2024-05-01 10:20:31.123,SEVERE,\"instance\",\"Upload failed\",\"\"",
                    "2024-05-01 10:20:30.123,INFO,\"sync-abcdefghij\",\"sync started\",\"\""]},
            ]
        }

        function test_exportWritesTheShownRecordsAsCsv(data) {
            const screen = goTo(data.location)
            const model = item(screen, "logsModel")
            const exported = createTemporaryObject(signalSpyComponent, window, {target: model, signalName: "exported"})
            mouseClick(item(screen, "shareLogsButton"))
            tryCompare(exported, "count", 1)
            const path = exported.signalArguments[0][0]
            verify(/\/Downloads\/tessary_log_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+\.csv$/.test(path), path)
            compare(LogsProbe.readFile(path),
                    ["created_at,level,context,message,stacktrace"].concat(data.lines).join("\n") + "\n")
            compare(snacks.count, 1)
            compare(snacks.signalArguments[0][0], "Logs exported to the Downloads folder.")
            compare(snacks.signalArguments[0][2], 5000)
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }
    }
}
