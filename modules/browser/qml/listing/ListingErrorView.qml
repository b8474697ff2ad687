import QtQuick
import "qrc:/qml/core/feedback"

// A listing whose first page failed: no connection, or what went wrong, and "Try Again".
ErrorView {
    property var listing

    title: listing ? listing.errorTitle : ""
    message: listing ? listing.errorMessage : ""
    iconSource: listing ? listing.errorIcon : ""
    retryAction: function () { listing.retry() }
}
