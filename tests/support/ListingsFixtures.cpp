#include "support/ListingsFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace tessary::test {

QByteArray s3xmlFixture(const QString& name)
{
    const QString path = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../fixtures/s3xml/") + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("missing fixture " + path).toStdString());
    return file.readAll();
}

} // namespace tessary::test
