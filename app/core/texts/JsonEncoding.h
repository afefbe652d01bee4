#pragma once

#include "app/core/texts/JsonSupport.h"

#include <QByteArray>

#include <optional>

namespace tarvel {

// Compact JSON text of a value. Empty when any number in it is not finite (JSON has no
// such numbers, and writing them as null would turn a required field into a broken one)
// or when the text cannot be written.
std::optional<QByteArray> encodeFiniteJson(const Json& value);

}  // namespace tarvel
