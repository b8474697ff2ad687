#include "support/BrowserStateFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Clearing returns the clipboard to idle and empties the browser's selection; the browser state's
// listeners hear of it only when asked, the clipboard's own always.
TEST(MoveCopyClipboard, clearEmptiesTheSelectionAndNotifiesTheStateOnlyWhenAsked)
{
    for (const bool notify : {true, false}) {
        test::BrowserStateFixture browser;
        browser.clipboard.setPickingForTesting(true);
        browser.driveState.setEntrySelected(QStringLiteral("a.txt"), true);
        browser.driveState.setEntrySelected(QStringLiteral("b.txt"), true);
        QSignalSpy stateChanged(&browser.driveState, &DriveState::changed);
        QSignalSpy clipboardChanged(&browser.clipboard, &MoveCopyClipboard::changed);

        browser.clipboard.clear(notify);

        EXPECT_FALSE(browser.clipboard.picking());
        EXPECT_FALSE(browser.clipboard.hideCopy());
        EXPECT_TRUE(browser.clipboard.entries().isEmpty());
        EXPECT_TRUE(browser.driveState.selection().ids().isEmpty()) << notify;
        EXPECT_EQ(stateChanged.count(), notify ? 1 : 0);
        EXPECT_EQ(clipboardChanged.count(), 1);
    }
}

// Selecting appends in selection order, a second select changes nothing, and each change notifies.
TEST(MoveCopyClipboard, selectionKeepsTheOrderOfSelecting)
{
    test::BrowserStateFixture browser;
    QSignalSpy changed(&browser.driveState, &DriveState::changed);
    browser.driveState.setEntrySelected(QStringLiteral("b.txt"), true);
    browser.driveState.setEntrySelected(QStringLiteral("a.txt"), true);
    browser.driveState.setEntrySelected(QStringLiteral("b.txt"), true);
    EXPECT_EQ(browser.driveState.selection().ids(), (QStringList{"b.txt", "a.txt"}));
    browser.driveState.setEntrySelected(QStringLiteral("b.txt"), false);
    EXPECT_EQ(browser.driveState.selection().ids(), (QStringList{"a.txt"}));
    EXPECT_EQ(changed.count(), 3);
}

} // namespace
