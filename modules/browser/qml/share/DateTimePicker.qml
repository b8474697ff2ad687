import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import "qrc:/qml/core/feedback"

// A small date-and-time picker: a month grid under its day-of-week row, then the hour and the
// minute. Days outside earliest..latest cannot be chosen, and a time outside them is moved to the
// nearest bound when confirmed.
Popup {
    id: picker
    objectName: "dateTimePicker"
    property date earliest
    property date latest
    // The day chosen in the grid (its time of day is taken from the spin boxes).
    property date day: new Date()
    property int shownMonth: day.getMonth()
    property int shownYear: day.getFullYear()
    readonly property alias hour: hourBox.value
    readonly property alias minute: minuteBox.value

    signal accepted(date time)

    function openAt(time) {
        day = new Date(time.getFullYear(), time.getMonth(), time.getDate())
        shownMonth = time.getMonth()
        shownYear = time.getFullYear()
        hourBox.value = time.getHours()
        minuteBox.value = time.getMinutes()
        open()
    }

    function dayAllowed(date) {
        const start = new Date(earliest.getFullYear(), earliest.getMonth(), earliest.getDate())
        const end = new Date(latest.getFullYear(), latest.getMonth(), latest.getDate())
        return date >= start && date <= end
    }

    function showMonth(offset) {
        const first = new Date(shownYear, shownMonth + offset, 1)
        shownMonth = first.getMonth()
        shownYear = first.getFullYear()
    }

    // The chosen day and time, kept within the bounds.
    function chosen() {
        const time = new Date(day.getFullYear(), day.getMonth(), day.getDate(), hourBox.value, minuteBox.value)
        if (time < earliest)
            return new Date(earliest.getTime())
        if (time > latest)
            return new Date(latest.getTime())
        return time
    }

    function accept() {
        accepted(chosen())
        close()
    }

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: parent
    padding: 16

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "previousMonth"
                contentItem: ShareIcon { glyph: "chevron_left" }
                onClicked: picker.showMonth(-1)
            }
            Label {
                objectName: "shownMonth"
                text: Qt.formatDate(new Date(picker.shownYear, picker.shownMonth, 1), "MMMM yyyy")
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 16
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "nextMonth"
                contentItem: ShareIcon { glyph: "chevron_right" }
                onClicked: picker.showMonth(1)
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
        }

        MonthGrid {
            id: grid
            objectName: "monthGrid"
            month: picker.shownMonth
            year: picker.shownYear
            Layout.fillWidth: true

            // The day from the model's parts, at local midnight like the picker's own day (the
            // model's date may stand for midnight in another zone).
            delegate: Label {
                id: cell
                required property var model
                readonly property date localDate: new Date(model.year, model.month, model.day)
                readonly property bool allowed: model.month === grid.month && picker.dayAllowed(localDate)
                readonly property bool selected: localDate.getTime() === picker.day.getTime()
                objectName: "day_" + Qt.formatDate(localDate, "yyyy-MM-dd")
                text: model.day
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: allowed ? 1 : 0.3
                color: selected ? Material.accent : Material.foreground
                font.bold: selected

                MouseArea {
                    anchors.fill: parent
                    enabled: cell.allowed
                    onClicked: picker.day = cell.localDate
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            SpinBox {
                id: hourBox
                objectName: "hourBox"
                from: 0
                to: 23
                textFromValue: (value) => String(value).padStart(2, "0")
            }
            Label { text: ":" }
            SpinBox {
                id: minuteBox
                objectName: "minuteBox"
                from: 0
                to: 59
                textFromValue: (value) => String(value).padStart(2, "0")
            }
        }

        DialogButtonBox {
            Layout.fillWidth: true
            Button {
                objectName: "pickerCancel"
                text: Feedback.translate("Cancel")
                flat: true
                onClicked: picker.close()
            }
            Button {
                objectName: "pickerOk"
                text: Feedback.translate("OK")
                flat: true
                onClicked: picker.accept()
            }
        }
    }
}
