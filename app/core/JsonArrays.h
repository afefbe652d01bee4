#pragma once

#include "app/core/JsonSupport.h"

#include <vector>

namespace tarvel::json {

// A required array member whose elements each decode as T; throws DecodingError.
template <typename T>
std::vector<T> arrayMember(const Json& object, const char* key)
{
    const Json& array = member(object, key);
    if (!array.is_array())
        throw DecodingError(std::string("\"") + key + "\": expected an array");
    std::vector<T> values;
    values.reserve(array.size());
    for (const Json& element : array)
        values.push_back(element.get<T>());
    return values;
}

template <typename T>
Json array(const std::vector<T>& values)
{
    Json a = Json::array();
    for (const T& v : values)
        a.push_back(Json(v));
    return a;
}

}  // namespace tarvel::json
