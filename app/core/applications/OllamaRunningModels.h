#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace tarvel {

// One model the local Ollama server has loaded, as GET /api/ps lists it.
struct OllamaRunningModel {
    QString name;
    std::optional<quint64> size;
    std::optional<quint64> sizeVRAM;
    std::optional<int> contextLength;
};

// The body of GET /api/ps. Decoding is strict: a missing "models" or "name", a value of
// another type (a negative or fractional size, a context length beyond int) or a body that
// is not JSON (or nests, or holds keys and values, beyond wireJsonLimits) fails the whole
// answer. Keys other than the four read are ignored, and an optional key holding null counts
// as absent. Only the first keptModels models are kept; the others are checked all the same.
// The text is read in one pass that builds nothing else, in time linear in its size; safe to
// run on any thread.
struct OllamaRunningModelsResponse {
    std::vector<OllamaRunningModel> models;

    static std::optional<OllamaRunningModelsResponse> decode(const QByteArray& body, std::size_t keptModels);
};

}  // namespace tarvel
