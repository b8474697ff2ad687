import QtQuick

// Put once over the window's content: the snackbar host, the custom toast and the progress
// dialog, stacked in that order.
Item {
    readonly property alias snackBar: snackBar
    readonly property alias toastBox: toastBox
    readonly property alias progressDialog: progressDialog

    anchors.fill: parent
    z: 900

    SnackBarHost { id: snackBar; objectName: "rootScaffoldMessenger" }
    ToastBox { id: toastBox }
    ProgressDialog { id: progressDialog }
}
