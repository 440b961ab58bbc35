// The two pictures of a simulated worm (the cell image and the concentration
// image) that the simulator window's renderers and `vermalia-cli run` draw,
// and their enlargement for image files. Pure functions of the worm: the
// caller makes sure it is not stepped meanwhile.
#pragma once

#include <QImage>

namespace Vermalia {

class Simulator;
class Worm;

// Which of the head, trunk and tail products dominates each living cell of
// worm (null: none), drawn into image (premultiplied ARGB, one pixel per
// cell); dead cells and cells outside the worm are transparent, a living cell
// where no product is positive is light grey.
void drawCellImage(const Worm* worm, QImage& image);

// Every product of worm blended by its blend colour into image (RGB, one
// pixel per cell); scale is the concentration that gives the full colour.
void drawConcentImage(const Worm* worm, double scale, QImage& image);
// The scale at which worm's concentration image saturates nowhere: scale,
// raised where the blended colours of many products at moderate levels
// would add up past full brightness (a large network's image turns white).
double fittedConcentScale(const Worm* worm, double scale);

struct WormImages
{
    QImage cells;          // dimX x dimY, premultiplied ARGB, dead cells transparent
    QImage concentrations; // dimX x dimY, RGB
};

// The window's images of simulator's displayed worm; scale is the
// concentration that gives full colour (the window starts with 1).
WormImages drawWormImages(const Simulator* simulator, double scale = 1.0);

// The image enlarged by a whole factor, one square of factor x factor pixels
// per cell (no smoothing), so that its longer side reaches at least minSide.
QImage enlargedForViewing(const QImage& image, int minSide = 480);

} // namespace Vermalia
