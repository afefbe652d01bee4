#pragma once

// Shared by the decoder targets: a decoder may refuse any input, but never crash, and what
// it accepts must encode to text it accepts again.

#include "app/core/texts/JsonSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tarvel::fuzz {

// The value the bytes decode to as T, none when they do not.
template <typename T>
std::optional<T> decode(const std::uint8_t* data, std::size_t size)
{
    try {
        return Json::parse(data, data + size).get<T>();
    } catch (const Json::exception&) {
    } catch (const DecodingError&) {
    }
    return std::nullopt;
}

// Stops the run when text written by the program cannot be read back by it.
template <typename T>
void expectReadBack(const std::string& text)
{
    if (!decode<T>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
        std::fprintf(stderr, "written text does not decode again: %s\n", text.c_str());
        std::abort();
    }
}

}  // namespace tarvel::fuzz
