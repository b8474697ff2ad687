#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// Thrown by an operation whose service exists (start-up builds and wires it) but whose behaviour
// has not been built into this version yet. It names the operation, so a caller that reaches it
// fails loudly instead of taking a silent no-op for success.
class NotAvailableYetError : public std::logic_error {
public:
    explicit NotAvailableYetError(const QString& operation)
        : std::logic_error((operation + QStringLiteral(" is not available yet")).toStdString())
    {
    }
};

} // namespace tessary
