// A request the service answers with an error: the HTTP status, the text for the page
// and the member or input it concerns.
#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

class TApiError : public std::runtime_error {
public:
    // Status is 4xx or 5xx; what() is Message.
    TApiError(int Status, const QString& Message, std::optional<QString> Field = std::nullopt)
        : std::runtime_error(Message.toStdString()), FStatus(Status), FField(std::move(Field))
    {
    }
    // The HTTP status of the answer.
    int Status() const { return FStatus; }
    // The member or input the error concerns, when one does.
    const std::optional<QString>& Field() const { return FField; }

private:
    int FStatus;
    std::optional<QString> FField;
};
