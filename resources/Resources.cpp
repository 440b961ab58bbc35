#include "resources/Resources.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Q_INIT_RESOURCE declares a global function, so it must be used outside a namespace.
static void registerVermaliaResources()
{
    Q_INIT_RESOURCE(vermalia);
}

namespace Vermalia {

void initResources()
{
    static std::once_flag once;
    std::call_once(once, registerVermaliaResources);
}

} // namespace Vermalia
