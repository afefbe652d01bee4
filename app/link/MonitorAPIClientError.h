#pragma once

#include <QNetworkReply>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace tarvel {

// What the child's client cannot use of a parent's answer, or of the address it was given.
struct MonitorAPIClientError {
    enum class Case {
        httpStatus,       // a status outside 200-299 without a session error body
        invalidBaseURL,   // no request URL can be made from the base address; nothing is sent
        invalidResponse,  // the answer is not an HTTP response
        sessionExpired,   // the error body says "session_expired"
        sessionBlocked,   // the error body says "session_blocked"
        decodingFailed,   // a successful answer's body is not the expected record
    };

    Case errorCase = Case::invalidResponse;
    int statusCode = 0;  // httpStatus only

    static MonitorAPIClientError httpStatus(int code) { return {Case::httpStatus, code}; }
    static MonitorAPIClientError of(Case errorCase) { return {errorCase, 0}; }

    bool operator==(const MonitorAPIClientError&) const = default;
};

// A failure below HTTP (refused, unreachable, timed out, cancelled), passed on as the
// network layer reported it.
struct MonitorAPITransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString description;

    bool isCancellation() const { return code == QNetworkReply::OperationCanceledError; }
    bool operator==(const MonitorAPITransportError&) const = default;
};

using MonitorAPIFailure = std::variant<MonitorAPIClientError, MonitorAPITransportError>;

// The record a request gave, or why it gave none.
template <typename T>
class MonitorAPIResult {
public:
    // Waiting helpers need a default; it holds no record.
    MonitorAPIResult() : MonitorAPIResult(MonitorAPIClientError{}) {}
    MonitorAPIResult(T value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
    MonitorAPIResult(MonitorAPIFailure failure) : m_outcome(std::in_place_index<1>, std::move(failure)) {}
    MonitorAPIResult(MonitorAPIClientError error) : MonitorAPIResult(MonitorAPIFailure(error)) {}
    MonitorAPIResult(MonitorAPITransportError error) : MonitorAPIResult(MonitorAPIFailure(std::move(error))) {}

    bool succeeded() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return succeeded(); }

    // Only when succeeded().
    const T& value() const& { return std::get<0>(m_outcome); }
    T&& value() && { return std::get<0>(std::move(m_outcome)); }
    // Only when !succeeded().
    const MonitorAPIFailure& failure() const { return std::get<1>(m_outcome); }

    // The client error, if the failure is one.
    std::optional<MonitorAPIClientError> clientError() const
    {
        if (succeeded())
            return std::nullopt;
        if (const auto* error = std::get_if<MonitorAPIClientError>(&failure()))
            return *error;
        return std::nullopt;
    }

private:
    std::variant<T, MonitorAPIFailure> m_outcome;
};

}  // namespace tarvel
