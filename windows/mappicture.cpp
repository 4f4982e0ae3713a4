// SPDX-License-Identifier: MIT
#include "mappicture.h"

#include <QImage>
#include <cmath>

QPixmap mapPictureFor(qreal devicePixelRatio, const QPixmap &standard)
{
    if (devicePixelRatio <= 1.0)
        return standard;
    static const QImage twice(QStringLiteral(":/map@2x.png"));
    if (twice.isNull())
        return standard;
    QImage picture;
    if (devicePixelRatio == 2.0) {
        picture = twice;
    } else {
        const QSize logical = twice.size() / 2;
        const QSize device(int(std::lround(logical.width() * devicePixelRatio)),
                           int(std::lround(logical.height() * devicePixelRatio)));
        // In full colour: scaling a palette picture would dither the result
        // back into its twelve colours.
        picture = twice.convertToFormat(QImage::Format_RGB32)
                      .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    picture.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(picture));
}
