/*
 * Shows a QML bottom sheet of actions and turns its callbacks into an awaitable answer.
 * chooseEntryAction packs the typed rows and the selection summary into QVariant values and passes
 * them to chooseSheetRow, which builds the sheet on the root navigator's window and suspends. The
 * QML side answers through SheetReply, an object that lives in the waiting coroutine's frame. The
 * answer comes back as an int, and chooseEntryAction casts it to the enum again.
 */
#include "browser/actions/EntryActionSheet.h"

#include "browser/listing/FileTypeIcon.h"
#include "core/AppGlobals.h"
#include "core/Translate.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// Shares one int channel with the rows' action values, so no row may use -1: chooseSheetRow would
// report its tap as a dismissal.
constexpr int dismissed = -1;

// The sheet's answer, given once: the tapped row's action, or dismissed. A sheet that goes away
// unanswered (its window closed) counts as dismissed, so the menu never waits for it forever.
class SheetReply : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void choose(int action) { finish(action); }
    Q_INVOKABLE void dismiss() { finish(dismissed); }

Q_SIGNALS:
    void answered(int action);

private:
    void finish(int action)
    {
        // A tap can be followed by a second call, because the sheet's destruction is wired to
        // dismiss; the first answer stands.
        if (done_)
            return;
        // Set before the signal, since the emission may resume the coroutine that owns this
        // object. Nothing after the emission may touch a member.
        done_ = true;
        Q_EMIT answered(action);
    }

    bool done_ = false;
};

QVariantMap summaryValue(const SelectionSummary& summary)
{
    return {{QStringLiteral("count"), summary.count},
            {QStringLiteral("name"), summary.name},
            {QStringLiteral("icon"), summary.icon},
            {QStringLiteral("iconSize"), summary.iconSize},
            {QStringLiteral("text"), summary.text}};
}

} // namespace

SelectionSummary SelectionSummary::of(const QList<RemoteEntry>& entries)
{
    SelectionSummary summary;
    summary.count = int(entries.size());
    // An empty list also takes the else branch and reads as 0 items. A lone entry without a name
    // shows its id.
    if (entries.size() == 1) {
        const FileTypeIcon icon = fileTypeIcon(entries.first().type, SvgFileTypeThumbSize::small);
        summary.name = entries.first().name.value_or(entries.first().id);
        summary.icon = icon.source();
        summary.iconSize = icon.dimension;
    } else {
        summary.text = translate(QStringLiteral(":count Items"), {{QStringLiteral("count"), QString::number(summary.count)}});
    }
    return summary;
}

QVariantMap sheetRowValue(int action, const QString& name, const QString& icon, const QString& label,
                          const std::optional<QColor>& iconColor)
{
    // An absent colour becomes an invalid QVariant, which QML sees as undefined and can tell from
    // a real colour.
    return QVariantMap{{QStringLiteral("action"), action},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("iconColor"), iconColor ? QVariant(*iconColor) : QVariant()}};
}

QCoro::Task<std::optional<DriveContextAction>> chooseEntryAction(QList<RemoteEntry> entries, QList<EntryActionRow> rows)
{
    QVariantList values;
    for (const EntryActionRow& row : rows)
        values.append(sheetRowValue(int(row.action), driveContextActionName(row.action), row.icon, row.label,
                                    row.iconColor));
    const QVariantMap summary = summaryValue(SelectionSummary::of(entries));
    const std::optional<int> answer = co_await chooseSheetRow(std::move(values), summary);
    if (!answer)
        co_return std::nullopt;
    co_return static_cast<DriveContextAction>(*answer);
}

QCoro::Task<std::optional<int>> chooseSheetRow(QVariantList rows, QVariantMap summary)
{
    // The engine stays null when there is no anchor, so the test below never reads the window of a
    // null item.
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QQmlEngine* engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine || !anchor->window())
        throw std::logic_error("No window to show the entry menu on");
    QQuickItem* parent = anchor->window()->contentItem();

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/browser/EntryActionSheet.qml")));
    SheetReply reply;
    const QVariantMap properties{{QStringLiteral("parent"), QVariant::fromValue<QObject*>(parent)},
                                 {QStringLiteral("reply"), QVariant::fromValue<QObject*>(&reply)},
                                 {QStringLiteral("rows"), rows},
                                 {QStringLiteral("summary"), summary}};
    std::unique_ptr<QObject> created(component.createWithInitialProperties(properties));
    if (!created)
        throw std::logic_error(("The entry menu cannot be built: " + component.errorString()).toStdString());
    // Owned by the window's content, and gone once it has closed (its closing animation played).
    created->setParent(parent);
    QPointer<QObject> sheet(created.release());
    // Connected by name because the sheet is known here only as a QObject, whose C++ type has no
    // closed signal.
    QObject::connect(sheet, SIGNAL(closed()), sheet, SLOT(deleteLater()));
    // Connected before opening, so a sheet destroyed along with its parent item still ends the
    // wait below.
    QObject::connect(sheet, &QObject::destroyed, &reply, &SheetReply::dismiss);
    QMetaObject::invokeMethod(sheet, "open");
    const int answer = co_await qCoro(&reply, &SheetReply::answered);
    if (answer == dismissed)
        co_return std::nullopt;
    co_return answer;
}

} // namespace tessary

#include "EntryActionSheet.moc"
