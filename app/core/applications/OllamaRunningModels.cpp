#include "app/core/applications/OllamaRunningModels.h"

#include "app/core/texts/JsonSupport.h"

#include <limits>

namespace tarvel {

namespace {

const Json* optionalMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

OllamaRunningModel decodeModel(const Json& object)
{
    if (!object.is_object())
        throw DecodingError("a model is not an object");
    OllamaRunningModel model;
    model.name = json::stringMember(object, "name");
    if (optionalMember(object, "size"))
        model.size = json::unsignedMember(object, "size");
    if (optionalMember(object, "size_vram"))
        model.sizeVRAM = json::unsignedMember(object, "size_vram");
    if (optionalMember(object, "context_length")) {
        const qint64 length = json::integerMember(object, "context_length");
        if (length < std::numeric_limits<int>::min() || length > std::numeric_limits<int>::max())
            throw DecodingError("\"context_length\" out of range");
        model.contextLength = int(length);
    }
    return model;
}

}  // namespace

std::optional<OllamaRunningModelsResponse> OllamaRunningModelsResponse::decode(const QByteArray& body)
{
    try {
        const Json document = parseBoundedJson(body.constBegin(), body.constEnd());
        const Json& models = json::member(document, "models");
        if (!models.is_array())
            return std::nullopt;
        OllamaRunningModelsResponse response;
        response.models.reserve(models.size());
        for (const Json& model : models)
            response.models.push_back(decodeModel(model));
        return response;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace tarvel
