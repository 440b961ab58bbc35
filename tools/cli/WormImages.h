// The two pictures of a worm that the simulator window shows, drawn without
// a window: the cell image (which of head, trunk and tail dominates in each
// living cell) and the concentration image (every product blended by colour).
// Pure functions; the worm is only read.
#pragma once

#include <QImage>

namespace Vermalia {

class Worm;

// dimX x dimY, 32-bit premultiplied ARGB: dead cells fully transparent; a
// living cell takes the product colour of the first of fields 0, 1, 2 with the
// strictly largest positive value, or opaque c0c0c0 when none is positive.
QImage wormCellImage(const Worm& worm);

// dimX x dimY, 32-bit RGB: for every field k in order each channel adds
// trunc(channel + blend colour k * value / scale), then is capped at 255.
QImage wormConcentrationImage(const Worm& worm, double scale = 1.0);

// The image enlarged by a whole factor, one square of factor x factor pixels
// per cell (no smoothing), so that its longer side reaches about minSide pixels.
QImage enlargedForViewing(const QImage& image, int minSide = 480);

} // namespace Vermalia
