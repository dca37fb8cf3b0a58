#pragma once
// The process-wide structured logger.
// A line: time, level, caller, message, then the fields as one JSON object, separated by tabs.
// The error field is always named "错误" (kErrorKey).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::app {
struct Settings;
}

namespace spa::log {

inline constexpr std::string_view kErrorKey = "错误";

// One structured field; the value is kept as JSON text.
struct Field {
  std::string key;
  std::string json;
};
Field F(std::string_view key, std::string_view text);
Field F(std::string_view key, const char* text);
Field F(std::string_view key, const std::string& text);
Field F(std::string_view key, std::int64_t v);
Field F(std::string_view key, int v);
Field F(std::string_view key, double v);
Field F(std::string_view key, bool v);
// The error field.
inline Field Err(std::string_view text) { return F(kErrorKey, text); }

using Fields = std::initializer_list<Field>;
using Loc = std::source_location;

enum class Level { kDebug, kInfo, kWarn, kError, kFatal };

// Limits of the log, from Deploy.ini [Log]; set before InitLogger.
struct LogOptions {
  int keep_days = 30;                 // KeepDays: daily files older than this many days are removed
  std::size_t max_field_bytes = 256;  // MaxFieldBytes: client-supplied texts are cut to this
};
// Missing keys keep their defaults; a value that is not a positive whole number is an error.
Result<LogOptions> LogOptionsFrom(const app::Settings& settings);
void SetOptions(const LogOptions& options);

// A client-supplied text (MQTT client id, topic, user name, HTTP path or user agent) cut to
// MaxFieldBytes at a character boundary, with the number of bytes left out: a client must not be
// able to grow the log by sending long texts.
std::string Cut(std::string_view text);
std::string Cut(std::string_view text, std::size_t max_bytes);
// A field holding client-supplied text, cut.
inline Field Client(std::string_view key, std::string_view text) { return F(key, Cut(text)); }

// Builds the logger: in normal mode standard output plus logs/logYYYYMMDD.log, which moves to
// the next day's file at the shop's midnight while running (files older than KeepDays are
// removed); in debug mode standard output only.
// Returns false after writing the reason to standard error.
bool InitLogger(bool debug);
// Log file path for a shop date computed now: logs/logYYYYMMDD.log.
std::string CurrentLogFileName();

void Write(Level level, std::string_view msg, Fields fields, const Loc& loc);

inline void Debug(std::string_view msg, Fields fields = {}, Loc loc = Loc::current()) {
  Write(Level::kDebug, msg, fields, loc);
}
inline void Info(std::string_view msg, Fields fields = {}, Loc loc = Loc::current()) {
  Write(Level::kInfo, msg, fields, loc);
}
inline void Warn(std::string_view msg, Fields fields = {}, Loc loc = Loc::current()) {
  Write(Level::kWarn, msg, fields, loc);
}
// An error the system expected (a refused request, a failed peer): no stack trace.
inline void Error(std::string_view msg, Fields fields = {}, Loc loc = Loc::current()) {
  Write(Level::kError, msg, fields, loc);
}
// An unexpected fault (an exception that escaped an operation): the line and a stack trace.
void ErrorWithTrace(std::string_view msg, Fields fields = {}, Loc loc = Loc::current());
// Writes the line and ends the process with exit status 1.
[[noreturn]] void Fatal(std::string_view msg, Fields fields = {}, Loc loc = Loc::current());

// The tail of today's log file (the shop date now, so after midnight the new day's file):
// the last `count` line pieces, read backwards in 8192-byte blocks.
std::string GetLastLines(int count);
// The same on a named file (tests).
std::string GetLastLinesOf(const std::string& path, int count);

// JSON string escaping shared by the log encoder and small writers that avoid a JSON library.
std::string JsonQuote(std::string_view text);

}  // namespace spa::log
