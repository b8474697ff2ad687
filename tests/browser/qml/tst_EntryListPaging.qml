import QtQuick
import QtTest
import Tessary.BrowserProbe

// A list view over the browser state's entries: scrolled near its end it loads the next remote
// page, which arrives as inserted rows, so the view keeps its place.
Item {
    id: window
    width: 400
    height: 600

    ListView {
        id: list
        anchors.fill: parent
        model: driveState.entries
        delegate: Text {
            required property string name
            required property string type
            height: 40
            text: name
        }
        // The extent left below the viewport, as the listing views report it.
        onContentYChanged: driveState.onScrollNearEnd(Math.max(0, contentHeight - contentY - height))
    }

    SignalSpy {
        id: resets
        target: driveState.entries
        signalName: "modelReset"
    }

    TestCase {
        name: "EntryListPaging"
        when: windowShown

        function test_scrollingNearTheEndLoadsTheNextRemotePage() {
            BrowserProbe.fillBucket(1001)
            BrowserProbe.openRoot()
            tryCompare(list, "count", 1000, 20000)
            compare(driveState.pageInfo.has_next, true)
            compare(driveState.pageApplied, true)

            list.contentY = 1000 * 40 - list.height - 600 // 600 left: no page yet
            wait(50)
            compare(driveState.loading, false)
            compare(list.count, 1000)

            list.positionViewAtEnd()
            tryCompare(list, "count", 1001, 20000)
            verify(list.contentY > 1000 * 40 - list.height - 600, "the view kept its place")
            compare(driveState.pageInfo.has_next, false)
            compare(resets.count, 0)
        }
    }
}
