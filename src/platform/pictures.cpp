#include "platform/pictures.h"

#include <QDir>
#include <QImageReader>

namespace petaro {

Picture pictureBeside(const QString &programDir, const QString &fileName, const QString &builtIn)
{
    QImageReader reader(QDir(programDir).filePath(fileName));
    const QImage image = reader.read();
    if (!image.isNull())
        return { QPixmap::fromImage(image), true };
    // A null pixmap when even the resource is absent: the box stays empty.
    return { QPixmap(builtIn), false };
}

} // namespace petaro
