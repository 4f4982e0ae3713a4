// SPDX-License-Identifier: MIT
#include "mappicture.h"

#include <QImage>
#include <cmath>

namespace {

// `image` scaled smoothly to `devicePixelRatio` times `logical`.
QImage scaledTo(const QImage &image, QSize logical, qreal devicePixelRatio)
{
    const QSize device(int(std::lround(logical.width() * devicePixelRatio)),
                       int(std::lround(logical.height() * devicePixelRatio)));
    // In full colour: scaling a palette picture would dither the result
    // back into its twelve colours.
    return image.convertToFormat(QImage::Format_RGB32)
        .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QPixmap mapPictureFor(qreal devicePixelRatio, const QPixmap &standard)
{
    if (devicePixelRatio == 1.0 || devicePixelRatio <= 0.0)
        return standard;
    if (devicePixelRatio < 1.0) {
        QImage picture = scaledTo(standard.toImage(), standard.deviceIndependentSize().toSize(),
                                  devicePixelRatio);
        picture.setDevicePixelRatio(devicePixelRatio);
        return QPixmap::fromImage(std::move(picture));
    }
    static const QImage twice(QStringLiteral(":/map@2x.png"));
    if (twice.isNull())
        return standard;
    QImage picture;
    if (devicePixelRatio == 2.0) {
        picture = twice;
    } else {
        picture = scaledTo(twice, twice.size() / 2, devicePixelRatio);
    }
    picture.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(picture));
}
