/*
 * Installs the test's own session as the current one around each test and wraps the drive's
 * listings in calls that wait for the result. A test gives that session an active profile before
 * it lists anything. A derived class that overrides SetUp or TearDown has to call these, or the
 * pointer is not set, or outlives the session.
 */
#pragma once

#include "browser/listing/DriveService.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace tessary::test {

// Runs DriveService's listings for a profile made active in a session of the test's own.
class DriveListingFixture : public ::testing::Test {
protected:
    void SetUp() override { setProfileSession(&session); }
    void TearDown() override { setProfileSession(nullptr); }

    static QueryMap folderQuery(const QString& folderId)
    {
        // An empty id leaves the parameter out instead of passing an empty value.
        QueryMap query;
        if (!folderId.isEmpty())
            query.set(QStringLiteral("folderId"), folderId);
        return query;
    }

    RemotePage folderPage(const QString& folderId, bool hideDotEntries, bool skipTrash = true, PageInfo after = {})
    {
        return run(drive.listFolderPage(folderQuery(folderId), std::move(after), nullptr, hideDotEntries, skipTrash));
    }

    nlohmann::ordered_json trash(const QString& folderId = {})
    {
        return nlohmann::ordered_json::parse(run(drive.listTrashVersions(folderQuery(folderId))).toStdString());
    }

    // An entry without a path still takes a place in the list, so a comparison shows it.
    static QStringList paths(const QList<RemoteEntry>& entries)
    {
        QStringList result;
        for (const RemoteEntry& entry : entries)
            result.append(entry.filePath.value_or(QStringLiteral("<none>")));
        return result;
    }

    ProfileSession session;
    DriveService drive;
};

} // namespace tessary::test
