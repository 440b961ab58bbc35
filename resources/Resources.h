// The program's bundled images (":/Images/..."). They live in a static
// library, so every program that shows them calls initResources() once
// before use (ZoomGraphicsView and the main program already do).
#pragma once

namespace Vermalia {

// Registers the bundled resources; safe to call any number of times.
void initResources();

} // namespace Vermalia
