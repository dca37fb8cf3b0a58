/*
 * Writes a reply as the text of an HTTP/1.0 or 1.1 response. AppendResponseText has Writable judge
 * the whole reply before it touches out, so a refusal leaves nothing to undo. Once that check has
 * passed, it only appends and cannot refuse any more.
 */
#include "http/response_text.hpp"

#include <boost/beast/http/status.hpp>
#include <charconv>
#include <string_view>

namespace spa::http {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Printable text and tabs only: a line break would end the header early.
bool PlainText(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

bool Writable(const Reply& reply, unsigned version) {
  if (version != 10 && version != 11) return false;
  if (reply.status < 200 || reply.status > 999 || reply.status == 204 || reply.status == 304) return false;
  const auto& h = reply.headers;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const std::string& name = h[i].first;
    if (name.empty() || !PlainText(name) || !PlainText(h[i].second) || name.find(':') != std::string::npos ||
        name.find(' ') != std::string::npos)
      return false;
    // The connection and length headers are written below from keep_alive and the body size; a
    // second copy from the handler could contradict them.
    if (EqualsNoCase(name, "Connection") || EqualsNoCase(name, "Content-Length") ||
        EqualsNoCase(name, "Transfer-Encoding") || EqualsNoCase(name, "Proxy-Connection"))
      return false;
    for (std::size_t j = 0; j < i; ++j)
      if (EqualsNoCase(h[j].first, name)) return false;
  }
  return true;
}

void AppendNumber(std::string& out, std::size_t n) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

bool AppendResponseText(const Reply& reply, unsigned version, bool keep_alive, std::string& out) {
  if (!Writable(reply, version)) return false;
  std::string_view reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
  // An estimate to avoid regrowing the string; the 4 per header covers ": " and the line break.
  // Too low a figure costs a reallocation and nothing else.
  std::size_t size = 32 + reason.size() + reply.body.size();
  for (const auto& [k, v] : reply.headers) size += k.size() + v.size() + 4;
  out.reserve(out.size() + size);
  out.append(version == 11 ? "HTTP/1.1 " : "HTTP/1.0 ");
  AppendNumber(out, static_cast<std::size_t>(reply.status));
  out.push_back(' ');
  out.append(reason);
  out.append("\r\n");
  for (const auto& [k, v] : reply.headers) {
    out.append(k);
    out.append(": ");
    out.append(v);
    out.append("\r\n");
  }
  // HTTP/1.1 keeps a connection open by default and HTTP/1.0 closes it, so a header is needed only
  // to depart from that.
  if (version == 11 && !keep_alive) out.append("Connection: close\r\n");
  if (version == 10 && keep_alive) out.append("Connection: keep-alive\r\n");
  out.append("Content-Length: ");
  AppendNumber(out, reply.body.size());
  out.append("\r\n\r\n");
  out.append(reply.body);
  return true;
}

}  // namespace spa::http
