// Holds a parent and a child network namespace joined by a VPN-type path (tun devices and
// a relay) until its input closes, for the whole-process scripts. Prints the namespaces'
// names and the parent's tunnel address, one per line, once they are ready. Needs root.
#include "tests/e2e/NetworkNamespaces.h"

#include <cstdio>

int main()
{
    using namespace tarvel::test;
    if (const auto reason = namespacesUnavailable()) {
        std::fprintf(stderr, "network namespaces: %s\n", qPrintable(*reason));
        return 1;
    }
    NamespacePair namespaces;
    if (!namespaces.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(namespaces.error()));
        return 1;
    }
    std::printf("%s\n%s\n%s\n", qPrintable(namespaces.parentName()), qPrintable(namespaces.childName()),
                NamespacePair::parentTunAddress);
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
