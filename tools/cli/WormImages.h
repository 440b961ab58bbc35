// The simulator window's two pictures of a simulation's displayed worm (the
// cell image and the concentration image), drawn by the window's own renderers
// on the calling thread, and their enlargement for image files. The simulator
// is only read and must not be stepped meanwhile.
#pragma once

#include <QImage>

namespace Vermalia {

class Simulator;

struct WormImages
{
    QImage cells;          // dimX x dimY, premultiplied ARGB, dead cells transparent
    QImage concentrations; // dimX x dimY, RGB
};

// The window's images of simulator's displayed worm; scale is the
// concentration that gives full colour (the window starts with 1).
WormImages drawWormImages(Simulator* simulator, double scale = 1.0);

// The image enlarged by a whole factor, one square of factor x factor pixels
// per cell (no smoothing), so that its longer side reaches at least minSide.
QImage enlargedForViewing(const QImage& image, int minSide = 480);

} // namespace Vermalia
