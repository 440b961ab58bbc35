#pragma once

// The one-line summary of a simulation that the simulator window shows under
// its views and `vermalia-cli run` prints at the end of each phase.

#include <QString>

namespace Vermalia {

// "%1 - Dist=%2 t=%3 s=%4 SPS=%5 cc=%6"; a missing distance (no target or no
// displayed worm) reads "none".
QString formatStatusLine(const QString& status, const double* distance, double time, int steps, double sps,
                         double change);

} // namespace Vermalia
