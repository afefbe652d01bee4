// The child's reading of a parent's answers: any bytes, as a snapshot, an events list, the
// catalog applications or an error body, decode to the record or fail as a decoding error,
// never anything else.
#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/link/MonitorAPIBody.h"
#include "app/link/MonitorAPIClient.h"
#include "app/link/MonitorAPIRecords.h"

#include <cstddef>
#include <cstdint>

using namespace tarvel;

namespace {

template <typename Record>
void decode(const QByteArray& bytes)
{
    try {
        (void)decodeBody<Record>(bytes);
    } catch (const DecodingError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The client takes no more than this from a parent.
    if (size > std::size_t(MonitorAPIClient::maximumBodyBytes))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    decode<MonitorAPISnapshotResponse>(bytes);
    decode<MonitorAPIEventsResponse>(bytes);
    decode<AdditionalAIApplicationsResponse>(bytes);
    const MonitorAPIClientError error = MonitorAPIClient::clientError(418, bytes);
    if (error.errorCase == MonitorAPIClientError::Case::httpStatus && error.statusCode != 418)
        __builtin_trap();
    return 0;
}
