#pragma once

#include <QString>

namespace tessary {

// The account forms' e-mail syntax check: a local part, one "@", a domain of at least two
// non-empty labels joined by dots, and no white space anywhere.
bool isValidEmailAddress(const QString& text);

} // namespace tessary
