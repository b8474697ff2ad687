import QtQuick
import QtTest
import Tessary.FeedbackProbe

Item {
    id: window
    width: 600
    height: 700

    Component {
        id: errorViewComponent
        Loader { source: "qrc:/qml/core/feedback/ErrorView.qml"; width: 600; height: 700 }
    }

    TestCase {
        name: "ErrorView"
        when: windowShown

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function makeView(properties) {
            const loader = createTemporaryObject(errorViewComponent, window)
            tryCompare(loader, "status", Loader.Ready)
            for (const key in properties)
                loader.item[key] = properties[key]
            return loader.item
        }

        function test_errorContent_data() {
            return [
                { tag: "no connection", noInternet: true, message: "socket closed",
                  title: "No connection", shown: "Please check internet connection and try again.",
                  icon: "qrc:/qml/core/feedback/icons/no-connection.svg" },
                { tag: "other failure", noInternet: false, message: "Access denied",
                  title: "Something went wrong", shown: "Access denied",
                  icon: "qrc:/qml/core/feedback/icons/error.svg" },
            ]
        }

        function test_errorContent(data) {
            const content = Probe.errorView(data.noInternet, data.message)
            compare(content.title, data.title)
            compare(content.message, data.shown)
            compare(content.icon.toString(), data.icon)
            const view = makeView({ title: content.title, message: content.message, iconSource: content.icon })
            compare(findByName(view, "errorTitle").text, data.title)
            compare(findByName(view, "errorMessage").text, data.shown)
            const icon = findByName(view, "errorIcon")
            verify(icon.visible)
            tryCompare(icon, "status", Image.Ready)
            verify(view.iconTinted)
            verify(!findByName(view, "retryButton").visible)
        }

        function test_customFolderIconKeepsItsColours() {
            const view = makeView({ title: "Empty", iconSource: "qrc:/assets/icons/folder-file-custom.svg" })
            verify(view.iconIsSvg)
            verify(!view.iconTinted)
            verify(!findByName(view, "errorMessage").visible)
        }

        function test_retryButton() {
            let retries = 0
            const view = makeView({ title: "Something went wrong", message: "boom",
                                    retryAction: function() { retries += 1 } })
            const button = findByName(view, "retryButton")
            verify(button.visible)
            tryCompare(button, "height", 45)
            tryCompare(button, "width", 450) // the view's full width, at most 450
            mouseClick(button)
            compare(retries, 1)
        }

        function test_compactLayout() {
            let retries = 0
            const view = makeView({ title: "No file transfers", compact: true })
            compare(findByName(view, "compactText").text, "No file transfers")
            verify(!findByName(view, "compactRetry").visible)
            view.message = "Please check internet connection and try again."
            view.retryAction = function() { retries += 1 }
            compare(findByName(view, "compactText").text, "Please check internet connection and try again.")
            const retry = findByName(view, "compactRetry")
            verify(retry.visible)
            verify(!findByName(view, "errorTitle").visible)
            mouseClick(retry)
            compare(retries, 1)
        }
    }
}
