/*
 * Sends JSON calls over HTTP and turns the outcome into either the raw answer body or a readable
 * error. Post and Get each prepare a Transfer and hand it to Exchange, which completes it from the
 * service's own fields, runs Perform and sorts the result. Statuses 200 to 207 give the body;
 * others go through ErrorOfAnswer, which looks for a message in the body and falls back on the
 * status phrase or kServerBusy. The calls keep no state between them.
 */
#include "cloud/remote.hpp"

#include "cloud/transfer.hpp"
#include "core/json.hpp"

namespace spa::cloud {
namespace {

// Folds ASCII letters only, by adding 32 ('M' is 77, 'm' is 109), so the result does not depend on
// the locale and the bytes of UTF-8 text are compared as they stand.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// The cloud services' error body {"error", "exception", "message", "path"}; other members are
// ignored, and a member of the wrong kind makes the whole body unreadable.
Result<std::string> MessageOfErrorBody(const Json& obj) {
  std::string message;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    for (std::string_view k : {"error", "exception", "message", "path"}) known = known || SameIgnoringCase(it.key(), k);
    if (!known) continue;
    // The kind is checked for all four known members, not just the message:
    // {"message":"x","path":5} fails here although its message is readable. A null passes.
    if (!it->is_string() && !it->is_null()) return Fail(Error::Remote("bad member " + it.key()));
    // When two names differ only in case, the one met last in the iteration supplies the text.
    if (SameIgnoringCase(it.key(), "message") && it->is_string()) message = it->get<std::string>();
  }
  return message;
}

// The transfer is taken by value because it is completed here: the caller sets method, body and
// content headers, while address, time-out and authority file are overwritten from the service.
Result<std::string> Exchange(const VopRemoteService& s, Transfer t, bool* may_have_acted = nullptr) {
  t.url = s.url;
  t.timeout = s.timeout;
  t.ca_file = s.ca_file;
  // ErrorOfAnswer ignores the body for 401 and 403, so fetching it would be wasted work.
  t.skip_body_of_auth_failures = true;
  if (!s.token.empty()) t.headers.push_back("Authorization: " + s.token);
  bool sent = false;
  auto answer = Perform(t, &sent);
  // Stays false for every answer that arrived, whatever its status. Only a transport failure takes
  // over what Perform saw: a time-out after the request went out gives true, a refused connection
  // false.
  if (may_have_acted) *may_have_acted = false;
  if (!answer) {
    if (may_have_acted) *may_have_acted = sent;
    return Fail(answer.error());
  }
  if (answer->status >= 200 && answer->status <= 207) return std::move(answer->body);
  return Fail(ErrorOfAnswer(answer->status, answer->body));
}

}  // namespace

// Lets the header initialise ca_file without including transfer.hpp. The path is copied when a
// service value is made, so a later SetDefaultCaFile does not reach existing values.
std::string VopRemoteService::DefaultCaFileForClients() { return DefaultCaFile(); }

Result<std::string> VopRemoteService::Post(std::string_view body, bool* may_have_acted) const {
  Transfer t;
  t.method = "POST";
  t.body = std::string(body);
  t.headers.push_back("Content-Type: application/json;charset=utf-8");
  return Exchange(*this, std::move(t), may_have_acted);
}

Result<std::string> VopRemoteService::Get() const {
  Transfer t;
  t.method = "GET";
  t.headers.push_back("Accept: application/json");
  t.headers.push_back("Content-Type: application/json; charset=utf-8");
  return Exchange(*this, std::move(t));
}

Error ErrorOfAnswer(long status, std::string_view body) {
  auto reason = [&] { return Error::Remote(std::string(StatusText(status))); };
  if (status == 401 || status == 403) return reason();
  // With exceptions turned off, bad input gives a discarded value instead of a throw. A 502
  // carrying an HTML page therefore ends as "Bad Gateway".
  Json v = Json::parse(body.begin(), body.end(), nullptr, false);
  if (v.is_discarded()) return reason();
  if (v.is_object()) {
    auto message = MessageOfErrorBody(v);
    if (!message) return Error::Remote(std::string(kServerBusy));
    return Error::Remote(*message);
  }
  if (v.is_string()) return Error::Remote(v.get<std::string>());
  // Valid JSON of another kind, such as a number, a list or null, has no text to show.
  return Error::Remote(std::string(kServerBusy));
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view StatusText(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace spa::cloud
