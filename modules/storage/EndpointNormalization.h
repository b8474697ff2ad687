#pragma once

#include "storage/StorageProfile.h"

#include <stdexcept>

namespace tessary {

// An endpoint text that cannot be turned into a connection. The text says what is wrong with it
// and never holds a credential.
class EndpointFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Derives useSSL, port, host and (when absent) region of the profile from its endpoint text, in
// place, and returns the same profile:
//  - without a scheme: port 80 and plain HTTP for a dotted IPv4 address or a bare IPv6 address,
//    else port 443 and HTTPS; host is the text as entered;
//  - with "http" or "https": host and port from the URL (the scheme's port when none is given);
//    an IPv6 host is kept without its brackets;
//  - a host that starts with the bucket name and a dot loses that prefix;
//  - region, when absent, is the part after "s3." up to the next dot, else "us-east-1".
// Throws EndpointFormatError for a text that does not parse or names another scheme.
StorageProfile& normalizeProfileEndpoint(StorageProfile& profile);

} // namespace tessary
