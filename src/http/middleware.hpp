#pragma once
// The layers every request passes (access log, failure recovery, cross-origin headers)
// and the token check of the /api/v1 group.
#include <string>
#include <string_view>

#include "http/router.hpp"

namespace spa::http {

Middleware AccessLog();
// One access-log line; the server writes it too for the answers it gives itself (413).
void WriteAccessLine(int status, double elapsed_ms, std::string_view remote, std::string_view method,
                     std::string_view path);
// The text of that line into line (capacity bytes, 512 in the server), without the terminating
// NUL; returns its length. time is the shop-clock time already formatted.
std::size_t FormatAccessLine(char* line, std::size_t capacity, std::string_view time, int status, double elapsed_ms,
                             std::string_view remote, std::string_view method, std::string_view path);
Middleware Recovery();
Middleware Cors();
Middleware TokenCheck(std::string jwt_secret);

}  // namespace spa::http
