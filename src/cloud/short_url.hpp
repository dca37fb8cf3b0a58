#pragma once
// The cloud's link shortener: a long link in, a short code out. Its address and the public
// base the code is appended to are deployment settings ([Cloud] ShortUrlService, ShortUrlBase).
#include <chrono>
#include <string>

#include "core/result.hpp"

namespace spa::cloud {

struct ShortURLRequest {
  std::string tenant_id, shop_code, long_url;
};

struct ShortURLService {
  std::string url;  // the shortener's address; empty: not configured
  std::string ca_file;  // empty: the client's default
  std::chrono::milliseconds timeout{15000};

  // The short code: the whole answer body.
  Result<std::string> GenerationShortURL(const ShortURLRequest& request) const;
};

// The JSON the shortener receives (for tests).
std::string ShortURLBody(const ShortURLRequest& request);

}  // namespace spa::cloud
