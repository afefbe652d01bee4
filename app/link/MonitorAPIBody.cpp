#include "app/link/MonitorAPIBody.h"

#include "app/core/texts/JsonEncoding.h"
#include "app/link/MonitorAPIProtocol.h"

namespace tarvel {

std::optional<QByteArray> encodeJsonBody(const Json& body)
{
    return encodeFiniteJson(body);
}

Json parseJsonBody(const QByteArray& text)
{
    return parseBoundedJson(text.constBegin(), text.constEnd());
}

QByteArray errorBody(const QString& code)
{
    Json body = Json::object();
    body[monitor_api::errorMember] = json::text(code);
    return encodeJsonBody(body).value_or(QByteArrayLiteral("{}"));
}

QByteArray releaseBody()
{
    Json body = Json::object();
    body["released"] = "true";
    return *encodeJsonBody(body);
}

}  // namespace tarvel
