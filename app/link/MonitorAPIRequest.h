#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace tarvel {

// The part of an HTTP request the parent's API looks at: the method and target of the
// request line. The protocol version, the header lines and any body are ignored.
struct MonitorAPIRequest {
    // Why a request cannot be routed: no method and target, or a target that is not a URL.
    enum class Error { invalidRequest, invalidPath };

    QString method;
    QString path;                  // percent-decoded
    std::optional<QString> query;  // as sent (percent-encoded); absent without "?"

    // Reads the request from the bytes of its one receive. Bytes that are not UTF-8
    // count as an empty request.
    static std::variant<MonitorAPIRequest, Error> parse(const QByteArray& bytes);

    // The first query item called `name` (compared after decoding): absent when there is
    // none; an item without "=" has no value.
    std::optional<std::optional<QString>> queryItem(const QString& name) const;
};

}  // namespace tarvel
