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
    readonly property ConnectS3Form connectForm: profilesScreens.connectForm(screen)

    title: "Connect with your account"

    Connections {
        target: screen.connectForm
        function onBucketsLoaded(names) { bucketDialog.offer(names) }
    }

    FormTextField {
        label: "Access key ID"
        field.objectName: "keyIdField"
        error: connectForm.fieldErrors.keyId || ""
        field.onTextChanged: connectForm.keyId = field.text
    }
    FormTextField {
        id: secretField
        label: "Secret access key"
        field.objectName: "applicationKeyField"
        error: connectForm.fieldErrors.applicationKey || ""
        field.echoMode: connectForm.showSecret ? TextInput.Normal : TextInput.Password
        field.rightPadding: 44
        field.onTextChanged: connectForm.applicationKey = field.text
        ToolButton {
            objectName: "showSecretButton"
            parent: secretField.field
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: MaterialIcon { codePoint: connectForm.showSecret ? 0xE8F4 : 0xE8F5; color: Material.hintTextColor }
            onClicked: connectForm.showSecret = !connectForm.showSecret
        }
    }
    FormTextField {
        id: bucketField
        label: "Bucket name"
        field.objectName: "bucketNameField"
        error: connectForm.fieldErrors.bucketName || ""
        field.rightPadding: 44
        field.onTextChanged: connectForm.bucketName = field.text
        ToolButton {
            objectName: "pickBucketButton"
            parent: bucketField.field
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: MaterialIcon { codePoint: 0xE896; color: Material.hintTextColor }
            onClicked: connectForm.pickBucket()
        }
    }
    FormTextField {
        label: "S3 endpoint"
        field.objectName: "endpointField"
        error: connectForm.fieldErrors.endpoint || ""
        field.onTextChanged: connectForm.endpoint = field.text
        field.onAccepted: if (!connectForm.busy) connectForm.submit()
    }
    TermsAcceptanceField {
        checked: connectForm.termsAccepted
        error: connectForm.fieldErrors.terms || ""
        onToggled: checked => connectForm.termsAccepted = checked
    }
    Button {
        objectName: "connectButton"
        text: "Connect"
        highlighted: true
        enabled: !connectForm.busy
        Layout.fillWidth: true
        onClicked: connectForm.submit()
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
