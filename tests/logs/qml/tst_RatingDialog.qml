import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.LogsProbe
import "qrc:/qml/core/rating"

// The rating dialog over a prompt posing as Android: its texts, and what each way out stores.
Item {
    id: window
    width: 800
    height: 720

    RatingDialog {
        id: dialog
        prompt: LogsProbe.ratingPrompt
    }

    TestCase {
        name: "RatingDialog"
        when: windowShown

        function open() {
            LogsProbe.resetRatingPrompt()
            LogsProbe.showRatingDialog()
            tryCompare(dialog, "opened", true)
        }

        function button(name) {
            const found = findChild(dialog.footer, name)
            verify(found, "no button " + name)
            return found
        }

        function test_textsAndButtonOrder() {
            open()
            compare(findChild(dialog.header, "ratingTitle").text, "We'd love your feedback")
            compare(findChild(dialog.contentItem.parent, "ratingMessage").text,
                    "If you enjoy using this app, would you mind taking a moment to rate or review it?\n"
                    + "It won't take more than a minute.\n"
                    + "Your opinion is extremely important to us and it helps us improving the app.\n\n"
                    + "Thanks for your support!")
            const rate = button("rateButton"), later = button("maybeLaterButton"), no = button("noThanksButton")
            compare([rate.text, later.text, no.text], ["RATE", "MAYBE LATER", "NO THANKS"])
            verify(rate.x < later.x && later.x < no.x)
            verify(dialog.width <= 450)
            keyClick(Qt.Key_Escape)
        }

        function test_waysOut_data() {
            return [
                {tag: "RATE", act: function() { mouseClick(button("rateButton")) },
                 doNotOpenAgain: true, postponed: false, listings: ["app.tessary"]},
                {tag: "MAYBE LATER", act: function() { mouseClick(button("maybeLaterButton")) },
                 doNotOpenAgain: undefined, postponed: true, listings: []},
                {tag: "NO THANKS", act: function() { mouseClick(button("noThanksButton")) },
                 doNotOpenAgain: undefined, postponed: false, listings: []},
                {tag: "Escape", act: function() { keyClick(Qt.Key_Escape) },
                 doNotOpenAgain: undefined, postponed: true, listings: []},
                {tag: "tap outside", act: function() { mouseClick(window, 5, 5) },
                 doNotOpenAgain: undefined, postponed: true, listings: []},
            ]
        }

        function test_waysOut(data) {
            open()
            data.act()
            tryCompare(dialog, "visible", false)
            compare(LogsProbe.ratingPrompt.dialogShowing, false)
            if (data.postponed) {
                compare(LogsProbe.preference("rateMe2_launches"), -10)
                compare(LogsProbe.daysFromNow(LogsProbe.preference("rateMe2_minimumDate")), 21)
            } else {
                compare(LogsProbe.preference("rateMe2_launches"), data.doNotOpenAgain ? 0 : undefined)
            }
            compare(LogsProbe.preference("rateMe2_doNotOpenAgain"), data.doNotOpenAgain ? true : (data.postponed ? false : undefined))
            compare(LogsProbe.openedListings(), data.listings)
        }
    }
}
