#pragma once
// The process-wide structured logger.
// A line: time, level, caller, message, then the fields as one JSON object, separated by tabs.
// The error field is always named "错误" (kErrorKey).
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>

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

// Builds the logger: in normal mode standard output plus logs/logYYYYMMDD.log
// (the shop date at start); in debug mode standard output only.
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
// Error lines are followed by a stack trace.
inline void Error(std::string_view msg, Fields fields = {}, Loc loc = Loc::current()) {
  Write(Level::kError, msg, fields, loc);
}
// Writes the line and ends the process with exit status 1.
[[noreturn]] void Fatal(std::string_view msg, Fields fields = {}, Loc loc = Loc::current());

// The tail of today's log file: the last `count` line pieces, read backwards in 8192-byte blocks.
std::string GetLastLines(int count);
// The same on a named file (tests).
std::string GetLastLinesOf(const std::string& path, int count);

// JSON string escaping shared by the log encoder and small writers that avoid a JSON library.
std::string JsonQuote(std::string_view text);

}  // namespace spa::log
