#include "support/ListingsFixtures.h"

#include "support/TestFiles.h"

#include <QFile>
#include <stdexcept>

namespace tessary::test {

QByteArray s3xmlFixture(const QString& name)
{
    const QString path = fixturePath(QStringLiteral("s3xml/") + name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("missing fixture " + path).toStdString());
    return file.readAll();
}

} // namespace tessary::test
