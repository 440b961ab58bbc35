/*
 * Renders a simulation's cell and concentration images off screen and scales images up by whole
 * factors.
 */
#include "tools/cli/WormImages.h"

#include "gui/simulator/ImageThread.h"

#include <algorithm>

namespace Vermalia {

WormImages drawWormImages(Simulator* simulator, double scale)
{
    // Each renderer draws once when it is made; its thread is never started.
    const CellImageThread cells(simulator, nullptr);
    const ConcentImageThread concentrations(simulator, scale, nullptr);
    // Deep copies, so the pictures own their pixels after the renderers are destroyed.
    return WormImages{cells.image().copy(), concentrations.image().copy()};
}

QImage enlargedForViewing(const QImage& image, int minSide)
{
    const int side = std::max(image.width(), image.height());
    if (side <= 0)
        return image;
    // Rounded up: 32 x 90 with minSide 480 gives 569 / 90 = 6, so 192 x 540.
    const int factor = std::max(1, (minSide + side - 1) / side);
    return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

} // namespace Vermalia
