// The AI-application catalog document.
#include "app/core/applications/AdditionalAIApplicationCatalog.h"

#include <QByteArray>

#include <cstdint>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The result is dropped because only the decoding is under test: an exception that escapes it
    // ends the run as a failure.
    const auto applications =
        AdditionalAIApplicationCatalog::decodeApplications(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)applications;
    return 0;
}
