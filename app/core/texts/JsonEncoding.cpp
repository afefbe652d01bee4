/*
 * Turns a JSON value into compact bytes, first walking the whole tree for NaN and infinities,
 * because dump() would write them as null without reporting an error.
 */
#include "app/core/texts/JsonEncoding.h"

#include <cmath>

namespace tarvel {

namespace {

bool holdsOnlyFiniteNumbers(const Json& value)
{
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const Json& element : value)
            if (!holdsOnlyFiniteNumbers(element))
                return false;
    }
    return true;
}

}  // namespace

std::optional<QByteArray> encodeFiniteJson(const Json& value)
{
    if (!holdsOnlyFiniteNumbers(value))
        return std::nullopt;
    // dump() throws when a string is not valid UTF-8.
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace tarvel
