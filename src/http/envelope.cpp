#include "http/envelope.hpp"

#include "app/log.hpp"
#include "cloud/error_report.hpp"

namespace spa::http {

std::string_view GetMsg(int code) {
  switch (code) {
    case kSuccess: return "ok";
    case kError: return "fail";
    case kInvalidParams: return "请求参数错误";
    case kErrorAuthCheckTokenFail: return "Token鉴权失败";
    case kErrorAuthCheckTokenTimeout: return "Token已超时";
    case kErrorAuthToken: return "Token生成失败";
    case kErrorAuth: return "Token错误";
    default: return "fail";
  }
}

std::string Envelope(int code, const Json& data, int msg_code) {
  // Written by hand so a large payload is serialised once instead of copied into a wrapper.
  std::string out = "{\"code\":" + std::to_string(code) + ",\"data\":";
  out += data.dump(-1, ' ', false, Json::error_handler_t::replace);
  out += ",\"msg\":";
  out += Json(GetMsg(msg_code)).dump();
  out += '}';
  return out;
}

void AppContext::Response(int http_status, int code, const Json& data) {
  c_.Json(http_status, Envelope(http_status, data, code));
  if (http_status == 200 || http_status == 401) return;
  std::string text = data.is_string() ? data.get<std::string>() : data.dump(-1, ' ', false, Json::error_handler_t::replace);
  log::Error(service_name_, {log::Err(text)});
  if (error_) {
    cloud::ReportError(cloud::ErrorReport{
        .message = error_->message,
        .tags = {{"ServiceName", service_name_}, {"TenantID", ""}, {"ShopCode", ""},
                 {"Version", std::string(kClientVersion)}},
    });
  }
}

void AppContext::Fail(const Error& e) {
  SetError(e);
  Response(500, kServiceError, Json(e.message));
}

void AppContext::BadRequest(std::string_view message) { Response(500, kError, Json(std::string(message))); }

void MarkErrors(const std::vector<std::pair<std::string, std::string>>& errors) {
  for (const auto& [key, msg] : errors) log::Info(key, {log::F("msg", msg)});
}

}  // namespace spa::http
