#pragma once
// The layers every request passes (access log, failure recovery, cross-origin headers)
// and the token check of the /api/v1 group.
#include <string>

#include "http/router.hpp"

namespace spa::http {

Middleware AccessLog();
Middleware Recovery();
Middleware Cors();
Middleware TokenCheck(std::string jwt_secret);

}  // namespace spa::http
