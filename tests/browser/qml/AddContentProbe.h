#pragma once

#include "browser/uploads/AddContentSheet.h"
#include "core/AppGlobals.h"
#include "core/Router.h"
#include "support/BrowserStateFixture.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QCoro/QCoroSignal>

namespace tessary::test {

// Sets the scene of the add-content menu's tests: the uploads of the browser state fixture with
// a folder picker that answers nothing once the test releases it, and a create dialog that
// records the kind it was opened with.
class AddContentProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList createdKinds MEMBER createdKinds_ NOTIFY changed)
    Q_PROPERTY(bool pickerOpen MEMBER pickerOpen_ NOTIFY changed)

public:
    explicit AddContentProbe(BrowserStateFixture& browser) : browser_(browser)
    {
        gate_.setSingleShot(true);
        usePickers(false);
    }

    // The app's own pickers (true), or a stand-in that answers nothing once released.
    Q_INVOKABLE void usePickers(bool dialogs)
    {
        std::unique_ptr<FilePicker> picker;
        if (dialogs)
            picker = std::make_unique<DialogFilePicker>();
        else
            picker = std::make_unique<GatedFolderPicker>(*this);
        uploads_ = std::make_unique<ContentUploads>(
            browser_.driveState, browser_.transfers, browser_.env.session, browser_.parts.usageReporter,
            ContentPickers{std::move(picker), std::make_unique<HostMediaPicker>(), std::make_unique<HostDocumentTreeAccess>()},
            QString());
    }

    Q_INVOKABLE void reset(QQuickItem* window)
    {
        rootNavigatorKey().attach(window);
        createdKinds_.clear();
        pickerOpen_ = false;
        Q_EMIT changed();
    }

    // The menu for the bucket's root, as the "+" button opens it.
    Q_INVOKABLE void open()
    {
        Location location;
        initRootLocation(location);
        showAddContentSheet(*uploads_, EntryActionContext{browser_.parts, router_, location},
                            [this](EntryActionContext, QString kind) -> QCoro::Task<> {
                                createdKinds_.append(kind);
                                Q_EMIT changed();
                                co_return;
                            });
    }

    // Lets the open picker answer (nothing picked).
    Q_INVOKABLE void releasePicker() { gate_.start(0); }

    // The open picker dialog of the app's own pickers, or null.
    Q_INVOKABLE QObject* picker() const { return onWindow(QStringLiteral("uploadPicker")); }

    Q_INVOKABLE QObject* sheet() const { return onWindow(QStringLiteral("addContentSheet")); }

Q_SIGNALS:
    void changed();

private:
    QObject* onWindow(const QString& name) const
    {
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* found = anchor ? anchor->window()->contentItem()->findChild<QObject*>(name) : nullptr;
        if (found)
            QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
        return found;
    }

    class GatedFolderPicker : public FilePicker {
    public:
        explicit GatedFolderPicker(AddContentProbe& probe) : probe_(probe) {}
        QCoro::Task<PickedFiles> pickFiles() override
        {
            co_await waitForRelease();
            co_return PickedFiles{};
        }
        QCoro::Task<std::optional<QString>> pickDirectory() override
        {
            co_await waitForRelease();
            co_return std::nullopt;
        }

    private:
        QCoro::Task<> waitForRelease()
        {
            probe_.pickerOpen_ = true;
            Q_EMIT probe_.changed();
            co_await qCoro(&probe_.gate_, &QTimer::timeout);
            probe_.pickerOpen_ = false;
            Q_EMIT probe_.changed();
        }
        AddContentProbe& probe_;
    };

    BrowserStateFixture& browser_;
    Router router_;
    QTimer gate_;
    std::unique_ptr<ContentUploads> uploads_;
    QStringList createdKinds_;
    bool pickerOpen_ = false;
};

} // namespace tessary::test
