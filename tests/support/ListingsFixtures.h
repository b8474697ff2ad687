#pragma once

#include <QByteArray>
#include <QString>

namespace tessary::test {

// A hand-written S3 reply from tests/fixtures/s3xml/ (fails the test when it is missing).
QByteArray s3xmlFixture(const QString& name);

} // namespace tessary::test
