#pragma once

#include "browser/preview/PreviewText.h"
#include "browser/preview/PreviewViewState.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The text viewer and editor (QML "TextPreviewState" of "Tessary.Browser"): loading → viewing ⇄
// editing; a save shows loading and returns to viewing on success, to editing on failure.
class TextPreviewState : public PreviewViewState {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    // The Edit/Save button: not in a received share, and only for a text that saves back as it
    // was loaded (PreviewText::editable).
    Q_PROPERTY(bool showsEditButton READ showsEditButton NOTIFY changed)
    // Editing, with text that differs from the one loaded or last saved.
    Q_PROPERTY(bool unsaved READ unsaved NOTIFY changed)

public:
    static inline const QString savedMessage = QStringLiteral("File saved");
    static inline const QString saveFailedMessage =
        QStringLiteral("File save failed. Please try again. Detailed error stored in the application logs.");

    explicit TextPreviewState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString text() const { return form_.text; }
    // The editor's every change.
    void setText(const QString& text);
    QString errorText() const { return errorText_; }
    bool editing() const { return editing_; }
    bool showsEditButton() const;
    bool unsaved() const { return editing_ && form_.text != savedText_; }

    // Loads the content (loadTextContent); a failure that escapes it is logged and shown as the
    // error text.
    Q_INVOKABLE void start();
    // The Edit/Save button: enters editing, or saves (saveEditedText) the text in the form it was
    // loaded in.
    Q_INVOKABLE void pressButton();
    // Asks whether to leave without saving; leaveConfirmed() when the user agrees.
    Q_INVOKABLE void confirmLeave();

    QCoro::Task<> load();
    QCoro::Task<> press();
    QCoro::Task<> askToLeave();

Q_SIGNALS:
    void changed();
    void leaveConfirmed();

private:
    void setLoading(bool loading);

    bool loading_ = true;
    PreviewText form_;
    QString savedText_; // as loaded or last saved
    QString errorText_;
    bool editing_ = false;
};

} // namespace tessary
