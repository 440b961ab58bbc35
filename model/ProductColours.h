#pragma once

#include <QtGlobal>

namespace Vermalia {

// Number of entries in each colour table; an index k uses entry k mod 19.
constexpr int productColourCount = 19;

// The product colour of index k (cell image, plots, product list, model
// graph), as an opaque 0xffRRGGBB value usable as a QRgb.
quint32 productColour(int k);

// The blend colour of index k used by the concentration image (0xffRRGGBB).
quint32 blendColour(int k);

} // namespace Vermalia
