#pragma once
// The response envelope {"code","data","msg"} and the request wrapper every handler makes.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "http/router.hpp"

namespace spa::http {

// Application codes and their messages; a code missing from the table takes the message of 500.
inline constexpr int kSuccess = 0;
inline constexpr int kError = 500;
inline constexpr int kInvalidParams = 400;
inline constexpr int kErrorAuthCheckTokenFail = 20001;
inline constexpr int kErrorAuthCheckTokenTimeout = 20002;
inline constexpr int kErrorAuthToken = 20003;
inline constexpr int kErrorAuth = 20004;
// A service call failed.
inline constexpr int kServiceError = 10000;
// Every code of the message table above, for the API reference.
inline constexpr int kEnvelopeCodes[] = {kSuccess,         kError, kInvalidParams, kErrorAuthCheckTokenFail,
                                         kErrorAuthCheckTokenTimeout, kErrorAuthToken, kErrorAuth, kServiceError};

std::string_view GetMsg(int code);
// {"code":code,"data":data,"msg":GetMsg(msg_code)}
std::string Envelope(int code, const Json& data, int msg_code);
// The same with data already written as JSON text.
std::string EnvelopeText(int code, std::string_view data_json, int msg_code);

// The client version, shown by /logs and sent with error reports.
inline constexpr std::string_view kClientVersion = "0.1.6";

class AppContext {
 public:
  // The operation label is the matched route's.
  explicit AppContext(Context& c) : c_(c) {
    if (c.route()) service_name_ = c.route()->doc.label;
  }
  Context& C() { return c_; }
  std::string_view ServiceName() const { return service_name_; }
  // The failure to report to the error-report service (set when a service call failed).
  void SetError(Error e) { error_ = std::move(e); }

  // Writes the envelope with the HTTP status; logs failures (not 200 or 401) under the
  // operation label and reports the error when one is set.
  void Response(int http_status, int code, const Json& data);
  // The same with the payload already written as JSON text (not a JSON string).
  void ResponseText(int http_status, int code, std::string_view data_json);
  // A failed service call: Response(500, 10000, error text) with the error reported.
  void Fail(const Error& e);
  // An unreadable body: Response(500, 500, message).
  void BadRequest(std::string_view message = "请检查参数");

 private:
  // Logs a failed answer's payload under the label and sends the error report when one is set.
  void Report(const std::string& text);
  Context& c_;
  std::string_view service_name_;  // the route's, which outlives the request
  std::optional<Error> error_;
};

// Logs each failed validation rule at info level: the rule's key, with its message.
void MarkErrors(const std::vector<std::pair<std::string, std::string>>& errors);

}  // namespace spa::http
