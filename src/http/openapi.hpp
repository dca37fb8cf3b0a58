#pragma once
// The API reference: an OpenAPI 3.1 document made from the route table, each route's
// documentation and the record declarations it names.
#include <string>

#include "http/router.hpp"

namespace spa::http {

std::string OpenApiDocument(const Router& router);

}  // namespace spa::http
