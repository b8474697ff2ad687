#pragma once

#include <QDateTime>
#include <QString>
#include <iterator>
#include <stdexcept>

namespace tessary {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "android", "ios", "linux", "macos", "windows" or "web" for the running platform.
QString platformName();

// An HTTP date such as "Wed, 21 Oct 2015 07:28:00 GMT" (the "EEE, dd MMM yyyy HH:mm:ss" form in
// English; anything after the pattern is ignored). UTC when the text ends with "GMT", local time
// otherwise. Throws FormatError when the text does not match.
QDateTime parseHttpDate(const QString& text);

// True when sequence begins with every element of prefix (an empty prefix always matches).
template <typename Sequence, typename Prefix>
bool iterableStartsWith(const Sequence& sequence, const Prefix& prefix)
{
    auto it = std::begin(sequence);
    const auto end = std::end(sequence);
    for (const auto& element : prefix) {
        if (it == end || !(*it == element))
            return false;
        ++it;
    }
    return true;
}

// length characters drawn uniformly from letters and digits with the secure random source; the
// empty text for a length of 0 or less.
QString randomAlphanumeric(int length);

// text without prefix when it starts with it, otherwise text unchanged (also when prefix occurs
// later in it).
QString removePrefix(const QString& text, const QString& prefix);

// text without the leading and trailing runs of any of the given characters.
QString trimCharacters(const QString& text, const QString& characters);

} // namespace tessary
