#pragma once

#include "app/core/texts/JsonSupport.h"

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
    a.get_ref<Json::array_t&>().reserve(values.size());
    for (const T& v : values)
        a.push_back(Json(v));
    return a;
}

// An empty object with room for `members` members: a record's object then never moves
// (and so never copies) its members while it is filled.
inline Json objectWithRoom(size_t members)
{
    Json j = Json::object();
    j.get_ref<Json::object_t&>().reserve(members);
    return j;
}

}  // namespace tarvel::json
