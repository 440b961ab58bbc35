#pragma once

#include <QString>

namespace Vermalia {

class Worm;

// A worm as text, one line per grid column x, head (low y) on the left:
// 'H', 'T', 't' for the strongest of the head, trunk and tail fields, '?'
// when none reaches 0.5, '.' for an empty cell. With a second worm, both
// are printed side by side.
QString wormText(const Worm& worm, const Worm* beside = nullptr);

} // namespace Vermalia
