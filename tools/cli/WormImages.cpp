#include "tools/cli/WormImages.h"

#include "model/ProductColours.h"
#include "sim/Worm.h"

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

// Above 255 becomes 255; below 0 (or not a number) becomes 0.
int channel(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : int(value);
}

} // namespace

QImage wormCellImage(const Worm& worm)
{
    QImage image(std::max(worm.dimX, 1), std::max(worm.dimY, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int fields = std::min(worm.fieldCount, 3);
    for (int y = 0; y < worm.dimY; ++y) {
        for (int x = 0; x < worm.dimX; ++x) {
            if (!worm.isAlive(x, y))
                continue;
            double best = 0.0;
            int winner = -1;
            for (int k = 0; k < fields; ++k) {
                const double c = worm.fields[size_t(k)](x, y);
                if (c > best) {
                    best = c;
                    winner = k;
                }
            }
            image.setPixel(x, y, winner < 0 ? 0xffc0c0c0u : productColour(winner));
        }
    }
    return image;
}

QImage wormConcentrationImage(const Worm& worm, double scale)
{
    QImage image(std::max(worm.dimX, 1), std::max(worm.dimY, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < worm.dimY; ++y) {
        for (int x = 0; x < worm.dimX; ++x) {
            // Sums stay doubles until the cap, so huge values cannot overflow.
            double r = 0.0;
            double g = 0.0;
            double b = 0.0;
            for (int k = 0; k < worm.fieldCount; ++k) {
                const double v = worm.fields[size_t(k)](x, y) / scale;
                const QRgb colour = blendColour(k);
                r = std::trunc(r + qRed(colour) * v);
                g = std::trunc(g + qGreen(colour) * v);
                b = std::trunc(b + qBlue(colour) * v);
            }
            image.setPixel(x, y, qRgb(channel(r), channel(g), channel(b)));
        }
    }
    return image;
}

QImage enlargedForViewing(const QImage& image, int minSide)
{
    const int side = std::max(image.width(), image.height());
    if (side <= 0)
        return image;
    const int factor = std::max(1, (minSide + side - 1) / side);
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

} // namespace Vermalia
