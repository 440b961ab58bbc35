#include "model/ProductColours.h"

namespace Vermalia {

namespace {

constexpr quint32 productTable[productColourCount] = {
    0xf6300a, 0x00c000, 0x0a62da, 0xff00ff, 0xffff00, 0x00ffff, 0xc0c0c0,
    0x7425b1, 0xff9233, 0xad2323, 0xfed4d9, 0x5f6142, 0x43b3ae, 0xfeda83,
    0x814a19, 0xc0d8f2, 0xc3c982, 0xe88f2b, 0x868a35};

// The first three differ from the product colours: pure red, green and blue
// add up to white where head, trunk and tail overlap.
constexpr quint32 blendTable[productColourCount] = {
    0xff0000, 0x00ff00, 0x0000ff, 0xff00ff, 0xffff00, 0x00ffff, 0xc0c0c0,
    0x7425b1, 0xff9233, 0xad2323, 0xfed4d9, 0x5f6142, 0x43b3ae, 0xfeda83,
    0x814a19, 0xc0d8f2, 0xc3c982, 0xe88f2b, 0x868a35};

int tableIndex(int k)
{
    const int index = k % productColourCount;
    return index < 0 ? index + productColourCount : index;
}

} // namespace

quint32 productColour(int k)
{
    return 0xff000000u | productTable[tableIndex(k)];
}

quint32 blendColour(int k)
{
    return 0xff000000u | blendTable[tableIndex(k)];
}

} // namespace Vermalia
