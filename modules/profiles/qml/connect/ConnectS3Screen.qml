import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import Tessary.Profiles
import "qrc:/qml/core/signin"
import "qrc:/qml/core/feedback"

// The connect-S3 screen: key pair, bucket and endpoint, validated and activated by ConnectS3Form.
LoginPageLayout {
    id: screen
    property var route
    property var arguments
    readonly property alias connectForm: form

    title: "Connect with your account"

    // The app's provider tree from the start-up's context (absent in screen tests).
    readonly property var appServices: typeof services !== "undefined" ? services : null

    ConnectS3Form {
        id: form
        services: screen.appServices
        onBucketsLoaded: names => bucketDialog.offer(names)
    }

    FormTextField {
        label: "Access key ID"
        field.objectName: "keyIdField"
        error: form.fieldErrors.keyId || ""
        field.onTextChanged: form.keyId = field.text
    }
    FormTextField {
        id: secretField
        label: "Secret access key"
        field.objectName: "applicationKeyField"
        error: form.fieldErrors.applicationKey || ""
        field.echoMode: form.showSecret ? TextInput.Normal : TextInput.Password
        field.rightPadding: 44
        field.onTextChanged: form.applicationKey = field.text
        ToolButton {
            objectName: "showSecretButton"
            parent: secretField.field
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: MaterialIcon { codePoint: form.showSecret ? 0xE8F4 : 0xE8F5; color: Material.hintTextColor }
            onClicked: form.showSecret = !form.showSecret
        }
    }
    FormTextField {
        id: bucketField
        label: "Bucket name"
        field.objectName: "bucketNameField"
        error: form.fieldErrors.bucketName || ""
        field.rightPadding: 44
        field.onTextChanged: form.bucketName = field.text
        ToolButton {
            objectName: "pickBucketButton"
            parent: bucketField.field
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: MaterialIcon { codePoint: 0xE896; color: Material.hintTextColor }
            onClicked: form.pickBucket()
        }
    }
    FormTextField {
        label: "S3 endpoint"
        field.objectName: "endpointField"
        error: form.fieldErrors.endpoint || ""
        field.onTextChanged: form.endpoint = field.text
        field.onAccepted: if (!form.busy) form.submit()
    }
    TermsAcceptanceField {
        checked: form.termsAccepted
        error: form.fieldErrors.terms || ""
        onToggled: checked => form.termsAccepted = checked
    }
    Button {
        objectName: "connectButton"
        text: "Connect"
        highlighted: true
        enabled: !form.busy
        Layout.fillWidth: true
        onClicked: form.submit()
    }

    footerLinks: RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Label { text: "Already have managed account?" }
        Button {
            objectName: "signInLink"
            text: "Sign in"
            flat: true
            onClicked: Core.router.push("/login")
        }
    }

    Dialog {
        id: bucketDialog
        objectName: "bucketDialog"
        title: "Select bucket"
        modal: true
        Overlay.modal: Scrim {}
        anchors.centerIn: Overlay.overlay
        width: Math.min(screen.width * 0.9, 450)
        property alias names: bucketChoice.model

        function offer(list) {
            names = list
            bucketChoice.currentIndex = 0
            open()
        }

        ComboBox {
            id: bucketChoice
            objectName: "bucketChoice"
            width: parent.width
            onActivated: index => {
                bucketField.field.text = model[index]
                bucketDialog.close()
            }
        }
        footer: DialogButtonBox {
            Button { text: "Close"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }
}
