/*
 * Asks the shortener for a code by posting a small JSON body through VopRemoteService and trimming
 * the plain-text answer. Each failure, including a missing address, is logged here and also
 * returned.
 */
#include "cloud/short_url.hpp"

#include "app/log.hpp"
#include "cloud/remote.hpp"
#include "core/json.hpp"

namespace spa::cloud {

std::string ShortURLBody(const ShortURLRequest& r) {
  Json j;
  j["tenantId"] = r.tenant_id;
  j["shopCode"] = r.shop_code;
  j["longUrl"] = r.long_url;
  j["directProj"] = "录单台";
  j["keep"] = false;
  j["expiredMinus"] = 5;
  return j.dump();
}

Result<std::string> ShortURLService::GenerationShortURL(const ShortURLRequest& request) const {
  if (url.empty()) {
    Error e = Error::Internal("未设置短链接服务地址");
    log::Error("ShortURLService.GenerationShortUrl 调用出错", {log::Err(e.message)});
    return Fail(e);
  }
  VopRemoteService remote;
  remote.url = url;
  remote.timeout = timeout;
  // An empty path must not overwrite the default that the client took on when it was made.
  if (!ca_file.empty()) remote.ca_file = ca_file;
  auto body = remote.Post(ShortURLBody(request));
  if (!body) {
    log::Error("ShortURLService.GenerationShortUrl 调用出错", {log::Err(body.error().message)});
    return Fail(body.error());
  }
  // Trailing line ends and spaces are cut so the code can be appended to an address: "aB3x\r\n"
  // becomes "aB3x".
  std::string code = *body;
  while (!code.empty() && (code.back() == '\n' || code.back() == '\r' || code.back() == ' ')) code.pop_back();
  if (code.empty()) {
    Error e = Error::Remote("短链接服务未返回短码");
    log::Error("ShortURLService.GenerationShortUrl 调用出错", {log::Err(e.message)});
    return Fail(e);
  }
  return code;
}

}  // namespace spa::cloud
