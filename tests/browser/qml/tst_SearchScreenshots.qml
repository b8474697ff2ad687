import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.SearchProbe
import Tessary.ListingProbe
import "qrc:/qml/browser"

// The search screen as a person should see it, saved as PNGs in the build tree
// (tests/browser/screenshots.sh takes them under Xvfb): the type picker, results filtered by a
// kind with the selected chip, and the indicator of a rebuild under way.
Pane {
    id: root
    width: 900
    height: 560
    padding: 0
    Material.theme: Material.Light

    Component {
        id: searchScreen
        SearchScreen { anchors.fill: parent }
    }

    TestCase {
        name: "SearchScreenshots"
        when: windowShown

        function shoot(label, scene) {
            SearchProbe.reset(root)
            const screen = createTemporaryObject(searchScreen, root)
            tryCompare(screen, "prompted", true)
            scene(screen)
            wait(300)
            grabImage(root).save(ListingProbe.artefactDir + "/" + label + ".png")
            SearchProbe.releaseRebuild()
            tryCompare(SearchProbe, "rebuilding", false, 10000)
            SearchProbe.restoreClock()
        }

        function test_screenshots() {
            shoot("search-type-picker", function (screen) {})
            shoot("search-type-results-rebuilding", function (screen) {
                mouseClick(findChild(screen, "typeChip_image"))
                tryVerify(() => SearchProbe.results().length === 2)
                SearchProbe.startHeldRebuild()
            })
            shoot("search-query-results", function (screen) {
                screen.field.forceActiveFocus()
                keyClick("r"), keyClick("e"), keyClick("p")
                tryVerify(() => SearchProbe.results().length === 2)
            })
        }
    }
}
