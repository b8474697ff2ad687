import QtQuick
import QtQuick.Controls
import Tessary.Core
import Tessary.Feedback

// The router's root navigator: a stack view that mirrors the router's pages. Pages enter with a
// zoom; pages without animation appear at once and leave with the 300 ms reverse transition.
StackView {
    id: navigator
    objectName: "rootNavigator"

    readonly property var router: Core.router

    function sync(operation) {
        const pages = router.pages
        const top = pages[pages.length - 1]
        if (operation === "push")
            push(pageHost, {page: top}, top.animated ? StackView.PushTransition : StackView.Immediate)
        else if (operation === "replace")
            replace(pageHost, {page: top}, top.animated ? StackView.ReplaceTransition : StackView.Immediate)
        else if (operation === "pop")
            pop()
        else {
            clear(StackView.Immediate)
            for (let i = 0; i < pages.length; ++i)
                push(pageHost, {page: pages[i]}, StackView.Immediate)
        }
    }

    Component {
        id: pageHost
        AppShellPage {}
    }

    Connections {
        target: navigator.router
        function onNavigated(operation) { navigator.sync(operation) }
    }

    Connections {
        target: Core
        function onBackRequested() { navigator.back() }
    }

    Component.onCompleted: {
        if (!router)
            return
        if (router.depth > 0)
            sync("go")
        else
            router.start()
    }

    // The back action of every pushed page, whatever asks for it (the keys here, the mouse's back
    // button over the root view, a screen's own back button): the pop guard of the route screens
    // first (a dismissible progress dialog closes), then the screen on top, which may ask before
    // it is left (a screen with a function requestLeave(leave) calls leave once it may go).
    function back() {
        if (!router || !Feedback.allowPop() || router.depth <= 1)
            return
        const screen = currentItem ? currentItem.screen : null
        if (screen && typeof screen.requestLeave === "function")
            screen.requestLeave(function() { navigator.router.pop() })
        else
            router.pop()
    }

    // Named keys, not StandardKey.Back: it holds Alt+Left on some desktops only, and a key named
    // twice in one shortcut only ever fires as ambiguous. A popup that closes on Escape takes the
    // key first (Qt blocks window shortcuts behind it).
    Shortcut {
        sequences: ["Escape", "Alt+Left", "Back"]
        onActivated: navigator.back()
    }

    pushEnter: Transition {
        NumberAnimation { property: "scale"; from: 0.85; to: 1; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 }
    }
    pushExit: Transition {
        NumberAnimation { property: "scale"; from: 1; to: 1.05; duration: 300 }
    }
    popEnter: Transition {
        NumberAnimation { property: "scale"; from: 1.05; to: 1; duration: 300 }
    }
    popExit: Transition {
        NumberAnimation { property: "scale"; from: 1; to: 0.85; duration: 300; easing.type: Easing.InCubic }
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300 }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit
}
