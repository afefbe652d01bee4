#include "app/link/MonitorAPIBody.h"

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

std::optional<QByteArray> encodeJsonBody(const Json& body)
{
    if (!holdsOnlyFiniteNumbers(body))
        return std::nullopt;
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

Json parseJsonBody(const QByteArray& text)
{
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& e) {
        throw DecodingError(e.what());
    }
}

QByteArray errorBody(const QString& code)
{
    Json body = Json::object();
    body["error"] = json::text(code);
    return encodeJsonBody(body).value_or(QByteArrayLiteral("{}"));
}

QByteArray releaseBody()
{
    Json body = Json::object();
    body["released"] = "true";
    return *encodeJsonBody(body);
}

}  // namespace tarvel
