import QtQuick

// The "Password" field of the account forms, bound to the form's value, message and shown flag;
// enter submits the form (which does nothing while it is busy).
AccountField {
    property var entry
    label: "Password"
    password: true
    shown: entry.passwordShown
    field.objectName: "passwordField"
    error: entry.errors.password || ""
    field.onTextChanged: entry.password = field.text
    field.onAccepted: entry.submit()
    onToggleShown: entry.passwordShown = !entry.passwordShown
}
