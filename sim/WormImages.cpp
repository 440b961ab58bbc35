/*
 * Paints a worm's field matrices as two pixel images: one shows which of the first three fields is
 * strongest in a cell, the other adds the tinted fields together. drawWormImages sizes both images
 * from the simulator and passes them, with the displayed worm, to the two draw functions, which
 * read cells through fieldAt and so accept matrices smaller than the image. Matrix rows run along
 * x and columns along y. fittedConcentScale repeats the blend's sums to find a divisor that
 * drawConcentImage can take as its scale.
 */
#include "sim/WormImages.h"

#include "model/ProductColours.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

// Field k of the worm at a cell, 0 when the worm lacks that field or cell.
double fieldAt(const Worm& worm, int k, int x, int y)
{
    // fieldCount and the vector's length are separate values, so both bound k. Only upper bounds
    // are tested: k, x and y must not be negative.
    if (k >= worm.fieldCount || k >= int(worm.fields.size()))
        return 0.0;
    const Eigen::MatrixXd& field = worm.fields[std::size_t(k)];
    if (x >= field.rows() || y >= field.cols())
        return 0.0;
    return field(x, y);
}

// trunc(channel + add), kept within int range; a NaN adds nothing.
int addToChannel(int channel, double add)
{
    const double sum = channel + add;
    // Tested first because a NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(sum))
        return channel;
    if (sum >= 1e9)
        return 1000000000;
    if (sum <= -1e9)
        return -1000000000;
    // The fraction is dropped at each addition: 10.6 added twice to 0 gives 10, then 20, not 21.
    return int(sum);
}

int clampChannel(int channel)
{
    return channel > 255 ? 255 : (channel < 0 ? 0 : channel);
}

} // namespace

void drawCellImage(const Worm* worm, QImage& image)
{
    const QRgb colours[3] = {productColour(0), productColour(1), productColour(2)};
    const QRgb noWinner = qRgb(0xc0, 0xc0, 0xc0);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The bounds come before mask(x, y), so the mask is not read outside its matrix.
            if (!worm || x >= worm->dimX || y >= worm->dimY || x >= worm->mask.rows()
                || y >= worm->mask.cols() || worm->mask(x, y) == 0) {
                line[x] = 0;
                continue;
            }
            // Strict comparisons: a tie keeps the earlier field, and a field
            // must be positive to win.
            double best = 0.0;
            int winner = -1;
            for (int k = 0; k < 3; ++k) {
                const double c = fieldAt(*worm, k, x, y);
                if (c > best) {
                    best = c;
                    winner = k;
                }
            }
            // With full alpha, premultiplied and plain colours are the same, so no multiplication
            // is needed.
            line[x] = winner < 0 ? noWinner : (colours[winner] | 0xff000000u);
        }
    }
}

void drawConcentImage(const Worm* worm, double scale, QImage& image)
{
    const int fieldCount = worm ? worm->fieldCount : 0;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            if (worm && x < worm->dimX && y < worm->dimY) {
                for (int k = 0; k < fieldCount; ++k) {
                    // A field value of 0.5 at scale 2 gives 0.25, which adds 50 to a channel whose
                    // blend colour is 200. Negative values darken.
                    const double v = fieldAt(*worm, k, x, y) / scale;
                    const QRgb blend = blendColour(k);
                    r = addToChannel(r, qRed(blend) * v);
                    g = addToChannel(g, qGreen(blend) * v);
                    b = addToChannel(b, qBlue(blend) * v);
                }
            }
            // Clamped after the last field, so 300 followed by -100 shows as 200, not 155.
            line[x] = qRgb(clampChannel(r), clampChannel(g), clampChannel(b));
        }
    }
}

WormImages drawWormImages(const Simulator* simulator, double scale)
{
    const QSize size = simulator ? QSize(simulator->dimX(), simulator->dimY()).expandedTo(QSize(0, 0))
                                 : QSize(0, 0);
    const Worm* worm = simulator ? simulator->displayedWorm() : nullptr;
    WormImages images{QImage(size, QImage::Format_ARGB32_Premultiplied), QImage(size, QImage::Format_RGB32)};
    images.cells.fill(0);
    images.concentrations.fill(0);
    drawCellImage(worm, images.cells);
    drawConcentImage(worm, scale, images.concentrations);
    return images;
}

QImage enlargedForViewing(const QImage& image, int minSide)
{
    const int side = std::max(image.width(), image.height());
    if (side <= 0)
        return image;
    // Rounds up: for minSide 480 and side 50, 529 / 50 gives factor 10 and a side of 500.
    const int factor = std::max(1, (minSide + side - 1) / side);
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

double fittedConcentScale(const Worm* worm, double scale)
{
    // Written as a negation so that a NaN scale also returns here.
    if (!worm || !(scale > 0.0))
        return scale;
    // The brightest channel the image would have at scale before clamping.
    const int fields = std::min(worm->fieldCount, int(worm->fields.size()));
    double brightest = 0.0;
    for (int x = 0; x < worm->dimX; ++x) {
        for (int y = 0; y < worm->dimY; ++y) {
            double channel[3] = {0.0, 0.0, 0.0};
            for (int k = 0; k < fields; ++k) {
                const Eigen::MatrixXd& field = worm->fields[std::size_t(k)];
                if (x >= field.rows() || y >= field.cols() || !(field(x, y) > 0.0))
                    continue;
                const QRgb colour = blendColour(k);
                channel[0] += qRed(colour) * field(x, y);
                channel[1] += qGreen(colour) * field(x, y);
                channel[2] += qBlue(colour) * field(x, y);
            }
            brightest = std::max({brightest, channel[0], channel[1], channel[2]});
        }
    }
    const double channel = std::isfinite(brightest) ? brightest / scale : 0.0;
    // A brightest sum of 510 at scale 1 gives factor 2, so the result is 2; a sum below 255 leaves
    // scale as it is.
    return scale * std::max(1.0, channel / 255.0);
}

} // namespace Vermalia
