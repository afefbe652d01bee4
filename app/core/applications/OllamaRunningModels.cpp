#include "app/core/applications/OllamaRunningModels.h"

#include "app/core/PlausibleFigures.h"
#include "app/core/texts/JsonSupport.h"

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
        model.size = plausible::bytesMember(object, "size", plausible::maximumMemoryBytes);
    if (optionalMember(object, "size_vram"))
        model.sizeVRAM = plausible::bytesMember(object, "size_vram", plausible::maximumMemoryBytes);
    if (optionalMember(object, "context_length"))
        model.contextLength = int(plausible::countMember(object, "context_length", plausible::maximumContextLength));
    return model;
}

// The answer read in one pass without building it: of each model only the four keys read
// are gathered (into one small object, reused) and checked when the model ends; the models
// past the kept ones are checked with an empty name in place of theirs, and nothing else of
// the text is held. So an answer costs time linear in its size and memory for the kept models
// only, whatever its shape.
class AnswerReader {
public:
    explicit AnswerReader(std::size_t keptModels) : m_kept(keptModels), m_limits(wireJsonLimits) {}

    bool null() { return scalar(Json()); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
    // Only the texts of the four keys are kept, and of a model past the kept ones not even those.
    bool string(Json::string_t& s)
    {
        if (place() != Place::model || !m_field)
            return scalar(Json());
        if (m_response.models.size() >= m_kept)
            return scalar(Json(Json::string_t()));
        return scalar(Json(std::move(m_limits.cut(s))));
    }
    bool binary(Json::binary_t&) { return false; }
    bool key(Json::string_t& s)
    {
        if (!m_limits.key())
            return false;
        if (place() == Place::document)
            m_modelsNext = s == "models";
        else if (place() == Place::model)
            m_field = readField(s);
        return true;
    }
    bool start_object(std::size_t) { return open(Place::model); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Place::models); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<OllamaRunningModelsResponse> result() &&
    {
        return m_sawModels ? std::optional(std::move(m_response)) : std::nullopt;
    }

private:
    // What an open object or array is to the answer.
    enum class Place { none, document, models, model, other };

    Place place() const { return m_places.empty() ? Place::none : m_places.back(); }

    static const char* readField(const Json::string_t& key)
    {
        for (const char* field : {"name", "size", "size_vram", "context_length"})
            if (key == field)
                return field;
        return nullptr;
    }

    // A value that is not an object or array, where it stands.
    bool scalar(Json value)
    {
        if (!m_limits.value())
            return false;
        switch (place()) {
        case Place::none:  // the answer is an object
        case Place::models:  // of model objects
            return false;
        case Place::document:
            if (std::exchange(m_modelsNext, false))
                return false;  // "models" is an array
            return true;
        case Place::model:
            if (const char* field = std::exchange(m_field, nullptr))
                m_model[field] = std::move(value);
            return true;
        case Place::other:
            return true;
        }
        return true;
    }

    // An object (kind model) or array (kind models) begins: what it is follows from where it stands.
    bool open(Place kind)
    {
        if (!m_limits.open())
            return false;
        Place opened = Place::other;
        switch (place()) {
        case Place::none:
            if (kind != Place::model)
                return false;
            opened = Place::document;
            break;
        case Place::document:
            if (std::exchange(m_modelsNext, false)) {
                if (kind != Place::models)
                    return false;
                // A repeated key: the last of its values counts.
                m_response.models.clear();
                m_sawModels = true;
                opened = Place::models;
            }
            break;
        case Place::models:
            if (kind != Place::model)
                return false;
            opened = Place::model;
            break;
        case Place::model:
            if (std::exchange(m_field, nullptr))
                return false;  // the four keys read hold no object or array
            break;
        case Place::other:
            break;
        }
        m_places.push_back(opened);
        return true;
    }

    bool close()
    {
        m_limits.close();
        const Place closed = place();
        m_places.pop_back();
        if (closed != Place::model)
            return true;
        try {
            OllamaRunningModel model = decodeModel(m_model);
            if (m_response.models.size() < m_kept)
                m_response.models.push_back(std::move(model));
        } catch (const DecodingError&) {
            return false;
        }
        m_model.clear();
        return true;
    }

    const std::size_t m_kept;
    JsonLimitsWatch m_limits;
    std::vector<Place> m_places;
    bool m_modelsNext = false;  // the next value is the document's "models"
    const char* m_field = nullptr;  // the key of a model just read, when it is one of the four
    Json m_model = Json::object();
    bool m_sawModels = false;
    OllamaRunningModelsResponse m_response;
};

}  // namespace

std::optional<OllamaRunningModelsResponse> OllamaRunningModelsResponse::decode(const QByteArray& body,
                                                                               std::size_t keptModels)
{
    AnswerReader reader(keptModels);
    try {
        if (!Json::sax_parse(body.constBegin(), body.constEnd(), &reader))
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return std::move(reader).result();
}

}  // namespace tarvel
