#pragma once
// Images for drawing at a device pixel ratio.
//
// A surface on a QImage whose devicePixelRatio() is r takes logical
// coordinates: width() and height() are the logical size, pixel (x, y) covers
// device pixels [round(x r), round((x + 1) r)) in each direction, a one-pixel
// line is floor(r) device pixels thick and text is rasterised at the device
// resolution. At r = 1 every pixel is as on a plain image.
#include <QtGui/QImage>

#include <cmath>

namespace nx {

// Device pixels for a logical extent.
inline int deviceExtent(int logical, double ratio)
{
    return logical <= 0 ? 0 : int(std::ceil(double(logical) * ratio - 1e-9));
}

// An RGB32 image of the logical size at the ratio, ready for a Surface.
// `image` is reused when its size and ratio already fit.
inline void fitRatioImage(QImage& image, int width, int height, double ratio)
{
    if (!(ratio > 0.0)) ratio = 1.0;
    const int w = deviceExtent(width, ratio), h = deviceExtent(height, ratio);
    if (image.width() == w && image.height() == h && image.devicePixelRatio() == ratio &&
        image.format() == QImage::Format_RGB32)
        return;
    image = QImage(w, h, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
}

// A picture of a logical area taken at a device pixel ratio (a screen shot
// of a 200 % screen) brought back to the logical size, smoothly, so files
// keep their size across screens. An image of that size already is returned
// as it is.
inline QImage atLogicalSize(const QImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0 || (image.width() == width && image.height() == height)) {
        QImage same = image;
        same.setDevicePixelRatio(1.0);
        return same;
    }
    QImage out = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(1.0);
    return out;
}

} // namespace nx
