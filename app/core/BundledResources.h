#pragma once

namespace tarvel {

// Makes the resources compiled into the core (string tables, AI-application catalog)
// reachable under ":/". The core is a static library, so a program that never names its
// resource initializer would drop it; everything that reads them calls this first.
void ensureBundledResources();

}  // namespace tarvel
