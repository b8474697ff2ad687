import QtQuick

// The "Email" field of the account forms, bound to the form's value and message.
AccountField {
    property var entry
    label: "Email"
    field.objectName: "emailField"
    error: entry.errors.email || ""
    field.onTextChanged: entry.email = field.text
}
