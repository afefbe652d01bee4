#include "app/core/BundledResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares the initializer at namespace scope, so it must be used outside tarvel.
static void initializeCoreResources() { Q_INIT_RESOURCE(resources); }

namespace tarvel {

void ensureBundledResources()
{
    static std::once_flag once;
    std::call_once(once, initializeCoreResources);
}

}  // namespace tarvel
