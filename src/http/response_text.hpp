#pragma once
// The bytes of an answer on the wire, written straight into one string: the status line, the
// reply's headers in their order, the connection and length headers, then the body. Byte for
// byte what Beast's response serializer writes for the same reply, without building its
// header list per request.
#include <string>

#include "http/router.hpp"

namespace spa::http {

// Appends the answer to out and returns true; returns false, leaving out as it was, for a reply
// it leaves to the HTTP library: a status that carries no body (1xx, 204, 304), a version other
// than 1.0 and 1.1, a header name or value with a control character, a header named twice, or
// one of the connection and length headers set by a handler.
bool AppendResponseText(const Reply& reply, unsigned version, bool keep_alive, std::string& out);

}  // namespace spa::http
