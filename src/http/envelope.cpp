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
  return EnvelopeText(code, data.dump(-1, ' ', false, Json::error_handler_t::replace), msg_code);
}

std::string EnvelopeText(int code, std::string_view data_json, int msg_code) {
  // The messages are fixed texts without quotes, backslashes or control characters: they
  // are their own JSON string bodies.
  std::string_view msg = GetMsg(msg_code);
  std::string out;
  out.reserve(data_json.size() + msg.size() + 40);
  out += "{\"code\":";
  out += std::to_string(code);
  out += ",\"data\":";
  out += data_json;
  out += ",\"msg\":\"";
  out += msg;
  out += "\"}";
  return out;
}

void AppContext::Response(int http_status, int code, const Json& data) {
  std::string json = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (data.is_string() && http_status != 200 && http_status != 401) {
    // A text payload is logged as the text itself, not as its JSON form.
    c_.Json(http_status, EnvelopeText(http_status, json, code));
    Report(data.get<std::string>());
    return;
  }
  ResponseText(http_status, code, json);
}

void AppContext::ResponseText(int http_status, int code, std::string_view data_json) {
  c_.Json(http_status, EnvelopeText(http_status, data_json, code));
  if (http_status == 200 || http_status == 401) return;
  Report(std::string(data_json));
}

void AppContext::Report(const std::string& text) {
  log::Error(service_name_, {log::Err(text)});
  if (error_) {
    cloud::ReportError(cloud::ErrorReport{
        .message = error_->message,
        .tags = {{"ServiceName", std::string(service_name_)}, {"TenantID", ""}, {"ShopCode", ""},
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
