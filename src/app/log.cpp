/*
 * Formats log events as single text lines and sends them to standard output and, outside debug
 * mode, to a file that changes with the shop's day. Write, ErrorWithTrace and Fatal all go through
 * WriteLine, which builds the complete line with FormatLine before handing it to spdlog, so the
 * sinks add nothing of their own. The logger, the file sink and the two limits are globals read
 * atomically, because lines can come from several threads. SetOptions belongs before InitLogger,
 * since creating the file sink already deletes old files by the configured age. The reading side,
 * GetLastLines, first makes the sink change files if the day has turned and then reads the tail of
 * the file from disk.
 */
#include "app/log.hpp"

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <boost/stacktrace.hpp>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <type_traits>
#include <vector>

#include "app/clock.hpp"
#include "app/process.hpp"
#include "app/settings.hpp"
#include "core/datetime.hpp"

namespace spa::log {
namespace {

// Null until InitLogger succeeds; WriteLine then falls back to plain standard output. Access it
// only with std::atomic_load and std::atomic_store.
std::shared_ptr<spdlog::logger> g_logger;
// Starts from the LogOptions defaults, so Cut already has a limit before SetOptions runs.
std::atomic<std::size_t> g_max_field_bytes{LogOptions{}.max_field_bytes};
std::atomic<int> g_keep_days{LogOptions{}.keep_days};

constexpr std::string_view kLogDir = "logs";

// The shop's calendar day now.
std::chrono::local_days ShopToday() { return std::chrono::floor<std::chrono::days>(app::ShopNow()); }

// Zero-padded, so 7 March 2024 gives 20240307 and the names keep the fixed width that
// DayOfFileName expects.
std::string DayDigits(std::chrono::local_days day) {
  std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string FileNameOf(std::chrono::local_days day) { return std::string(kLogDir) + "/log" + DayDigits(day) + ".log"; }

// The day of a file name logYYYYMMDD.log; nothing for any other name.
std::optional<std::chrono::local_days> DayOfFileName(std::string_view name) {
  // 15 is 3 for "log", 8 digits and 4 for ".log". With the length fixed here, the digit loops
  // below cannot run past the name.
  if (name.size() != 15 || !name.starts_with("log") || !name.ends_with(".log")) return std::nullopt;
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  std::size_t pos = 3;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < widths[i]; ++k, ++pos) {
      char c = name[pos];
      if (c < '0' || c > '9') return std::nullopt;
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  std::chrono::year_month_day ymd{std::chrono::year(v[0]), std::chrono::month(static_cast<unsigned>(v[1])),
                                  std::chrono::day(static_cast<unsigned>(v[2]))};
  // Eight digits need not be a date: log20190231.log parses as numbers but is refused here, so
  // RemoveOldFiles leaves it alone.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::local_days(ymd);
}

// Removes the daily files older than KeepDays; other files in the directory are left alone.
void RemoveOldFiles(std::chrono::local_days today) {
  // The boundary day itself is kept: with 30 days and today 31 May, the file of 1 May stays and
  // that of 30 April goes.
  auto oldest_kept = today - std::chrono::days(g_keep_days.load());
  std::error_code ec;
  // The error_code forms keep a missing or unreadable directory from throwing; the loop just ends,
  // and logging goes on without the clean-up.
  for (std::filesystem::directory_iterator it(kLogDir, ec), end; !ec && it != end; it.increment(ec)) {
    auto day = DayOfFileName(it->path().filename().string());
    if (!day || *day >= oldest_kept) continue;
    // A separate code from ec, so one file that cannot be removed does not end the loop for the
    // rest.
    std::error_code rm;
    std::filesystem::remove(it->path(), rm);
  }
}

// The daily log file: each line goes to the file of the shop's current day, so a process that
// runs past midnight starts the next day's file.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Throws when the first file cannot be opened, so the start fails with the reason.
  DailyFileSink() : day_(ShopToday()) {
    // false means append: a restart on the same day continues the existing file instead of
    // emptying it.
    file_.open(FileNameOf(day_), false);
    open_ = true;
    RemoveOldFiles(day_);
  }

  // Moves to today's file if the day changed (the log viewer calls it before reading).
  void Roll() {
    // The same mutex base_sink holds around sink_it_ and flush_. It is not recursive, so code
    // already running under it must call RollLocked, not this method.
    std::lock_guard lk(mutex_);
    RollLocked();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    RollLocked();
    if (!open_) return;  // the day's file could not be opened; standard output still has the line
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted);
  }
  void flush_() override {
    if (open_) file_.flush();
  }

 private:
  // Needs mutex_ held. Does nothing while the right day's file is open; otherwise it opens today's
  // file, either because the day changed or because the last attempt failed.
  void RollLocked() {
    auto today = ShopToday();
    if (today == day_ && open_) return;
    // Taken before day_ is overwritten. Retries after a failed open on the same day then see false
    // and do not scan the directory for every line.
    bool new_day = today != day_;
    file_.close();
    // Cleared before the attempt, so if open throws, sink_it_ and flush_ skip the file and the
    // next line tries again.
    open_ = false;
    day_ = today;
    try {
      file_.open(FileNameOf(today), false);
      open_ = true;
    } catch (const std::exception&) {
      // Tried again with the next line.
    }
    if (new_day) RemoveOldFiles(today);
  }

  spdlog::details::file_helper file_;
  std::chrono::local_days day_;
  bool open_ = false;
};

// Stays null in debug mode, where no file is written. It is kept apart from the logger so that
// GetLastLines can reach Roll.
std::shared_ptr<DailyFileSink> g_file_sink;

const char* LevelName(Level l) {
  switch (l) {
    case Level::kDebug: return "debug";
    case Level::kInfo: return "info";
    case Level::kWarn: return "warn";
    case Level::kError: return "error";
    case Level::kFatal: return "fatal";
  }
  return "info";
}

// 2019-05-01T13:45:00.123+0800 by the shop clock.
std::string Timestamp() {
  using namespace std::chrono;
  // The clock is read once, so the seconds and the milliseconds come from the same instant.
  auto now = app::ShopNow();
  core::WallTime wall(duration_cast<nanoseconds>(now.time_since_epoch()));
  std::string s = core::FormatDateTime(wall);
  // Index 10 is the separator right after the ten characters of YYYY-MM-DD.
  s[10] = 'T';
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char buf[16];
  // Padded to three digits, so 7 ms becomes .007 and not .7. The offset is fixed text and relies
  // on ShopNow giving time at +08:00.
  std::snprintf(buf, sizeof buf, ".%03lld+0800", static_cast<long long>(ms));
  return s + buf;
}

// The caller as its last directory and file name, like "http/router.cpp:42".
std::string ShortCaller(const Loc& loc) {
  std::string_view f = loc.file_name();
  size_t last = f.rfind('/');
  // A slash at position 0 is excluded because last - 1 would wrap round. Paths with fewer than two
  // slashes are kept whole.
  if (last != std::string_view::npos && last > 0) {
    size_t prev = f.rfind('/', last - 1);
    if (prev != std::string_view::npos) f.remove_prefix(prev + 1);
  }
  return std::string(f) + ":" + std::to_string(loc.line());
}

std::string FormatLine(Level level, std::string_view msg, Fields fields, const Loc& loc, bool trace) {
  std::string line = Timestamp();
  line += '\t';
  line += LevelName(level);
  line += '\t';
  line += ShortCaller(loc);
  line += '\t';
  line += msg;
  if (fields.size() > 0) {
    line += "\t{";
    bool first = true;
    for (const Field& f : fields) {
      if (!first) line += ", ";
      first = false;
      line += JsonQuote(f.key);
      line += ": ";
      // The value is already JSON text made by F; quoting it here would turn numbers and booleans
      // into strings.
      line += f.json;
    }
    line += '}';
  }
  if (trace) {
    std::ostringstream frames;
    // Skips the three innermost frames, which without inlining are FormatLine, WriteLine and
    // ErrorWithTrace, and keeps at most 64. Adding or removing a helper in that chain means
    // changing the 3.
    frames << boost::stacktrace::stacktrace(3, 64);
    line += '\n';
    line += frames.str();
    while (!line.empty() && line.back() == '\n') line.pop_back();
  }
  return line;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  // Unsigned matters: with a signed char the bytes of UTF-8 text would be negative, pass the test
  // below 0x20 and be escaped as control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

Field F(std::string_view key, std::string_view text) { return {std::string(key), JsonQuote(text)}; }
// Without this overload a string literal would pick the bool one, because pointer to bool is a
// standard conversion and beats the user-defined conversion to string_view.
Field F(std::string_view key, const char* text) { return F(key, std::string_view(text)); }
Field F(std::string_view key, const std::string& text) { return F(key, std::string_view(text)); }
Field F(std::string_view key, std::int64_t v) { return {std::string(key), std::to_string(v)}; }
Field F(std::string_view key, int v) { return {std::string(key), std::to_string(v)}; }
Field F(std::string_view key, double v) {
  // JSON has no notation for infinity or NaN, so they are written as null to keep the object
  // parseable.
  if (!std::isfinite(v)) return {std::string(key), "null"};
  std::ostringstream s;
  // The stream's default precision gives six significant digits: 0.5 stays 0.5, and 1234567.0 is
  // written as 1.23457e+06.
  s << v;
  return {std::string(key), s.str()};
}
Field F(std::string_view key, bool v) { return {std::string(key), v ? "true" : "false"}; }

std::string CurrentLogFileName() { return FileNameOf(ShopToday()); }

Result<LogOptions> LogOptionsFrom(const app::Settings& settings) {
  LogOptions o;
  auto section = settings.deploy.find("log");
  if (section == settings.deploy.end()) return o;
  // Reads one key into out. A missing or empty value counts as success and leaves the default in
  // place; the look-up uses the lower-cased key, while the error message shows the key as spelled
  // by the caller.
  auto positive = [&](const char* key, auto& out) -> Result<void> {
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = section->second.find(lower);
    if (it == section->second.end() || it->second.empty()) return {};
    const std::string& text = it->second;
    long long v = 0;
    // More than 12 characters are refused up front, and digits are added only while ok holds, so v
    // cannot overflow.
    bool ok = text.size() <= 12;
    for (char c : text) {
      if (c < '0' || c > '9') ok = false;
      if (ok) v = v * 10 + (c - '0');
    }
    // Signs, spaces and decimal points already failed the digit test; v <= 0 catches values such
    // as 0 or 000.
    if (!ok || v <= 0) {
      return Fail(Error::Validation("Deploy.ini [Log] " + std::string(key) + " must be a positive whole number: " + text));
    }
    out = static_cast<std::remove_reference_t<decltype(out)>>(v);
    return {};
  };
  if (auto r = positive("KeepDays", o.keep_days); !r) return Fail(r.error());
  if (auto r = positive("MaxFieldBytes", o.max_field_bytes); !r) return Fail(r.error());
  return o;
}

void SetOptions(const LogOptions& options) {
  g_max_field_bytes = options.max_field_bytes;
  g_keep_days = options.keep_days;
}

std::string Cut(std::string_view text) { return Cut(text, g_max_field_bytes.load()); }

// text[keep] is the first byte left out; if it is a continuation byte, the cut would split a
// character. With "ab中" (5 bytes) and a limit of 4, keep goes from 4 back to 2, giving "ab…(+3
// bytes)". The mark comes on top of max_bytes.
std::string Cut(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t keep = max_bytes;
  // Back off to the start of a UTF-8 character so the cut text stays readable.
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  std::string out(text.substr(0, keep));
  out += "…(+" + std::to_string(text.size() - keep) + " bytes)";
  return out;
}

bool InitLogger(bool debug) {
  try {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    std::string path = CurrentLogFileName();
    std::shared_ptr<DailyFileSink> file_sink;
    if (!debug) {
      std::error_code ec;
      // A file that does not exist yet is not an error here; ec is set when the path cannot be
      // examined, for example for lack of permission.
      bool exists = std::filesystem::exists(path, ec);
      if (ec) {
        std::cerr << "Permission :" << ec.message() << std::endl;
        return false;
      }
      if (!exists) {
        std::filesystem::create_directories("logs", ec);
        if (ec) {
          std::cerr << ec.message() << std::endl;
          return false;
        }
      }
      // The constructor throws if the file cannot be opened; the catch below turns that into a
      // false return, with neither global replaced.
      file_sink = std::make_shared<DailyFileSink>();
      sinks.push_back(file_sink);
    }
    auto logger = std::make_shared<spdlog::logger>("spa", sinks.begin(), sinks.end());
    // Only the bare text is printed, because FormatLine has already added time, level and caller.
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    // Every line is flushed at once, so GetLastLines, which reads the file separately, sees it.
    logger->flush_on(spdlog::level::trace);
    if (!debug) {
      // The logger's own failures go to the log file, as far as it can still be written.
      logger->set_error_handler([](const std::string& msg) {
        std::ofstream f(CurrentLogFileName(), std::ios::app);
        f << "logger error: " << msg << "\n";
      });
    }
    std::atomic_store(&g_file_sink, file_sink);
    std::atomic_store(&g_logger, logger);
    return true;
  } catch (const std::exception& e) {
    std::cerr << "init logger error: " << e.what() << std::endl;
    return false;
  }
}

namespace {
void WriteLine(Level level, std::string_view msg, Fields fields, const Loc& loc, bool trace) {
  if (level < Level::kInfo) return;  // the minimum level is info
  std::string line = FormatLine(level, msg, fields, loc, trace);
  auto logger = std::atomic_load(&g_logger);
  if (logger) {
    // Every level is passed as info, since the real one is in the text and filtering is done
    // above. A single string argument is not parsed as a format, so braces in the fields are
    // written as they are.
    logger->info(line);
  } else {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}
}  // namespace

void Write(Level level, std::string_view msg, Fields fields, const Loc& loc) {
  WriteLine(level, msg, fields, loc, false);
}

void ErrorWithTrace(std::string_view msg, Fields fields, Loc loc) { WriteLine(Level::kError, msg, fields, loc, true); }

void Fatal(std::string_view msg, Fields fields, Loc loc) {
  Write(Level::kFatal, msg, fields, loc);
  // The order counts: the line must be out before BeforeExit, because once a service is reported
  // as stopped the process may not have long to live.
  if (auto logger = std::atomic_load(&g_logger)) logger->flush();
  std::fflush(stdout);
  std::fflush(stderr);
  app::BeforeExit(1);
  // Other threads (workers, the broker) may still be logging: running static destructors now
  // would tear the logger down under them, so leave without them once everything is flushed.
  std::_Exit(1);
}

std::string GetLastLinesOf(const std::string& path, int count) {
  constexpr std::int64_t kBlock = 8192;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::cerr << "open " << path << ": " << std::strerror(errno) << std::endl;
    return {};
  }
  std::fseek(f, 0, SEEK_END);
  std::int64_t size = std::ftell(f);
  std::vector<std::string> blocks;  // newest first
  int total = 0;
  // Starts at the last block boundary, so the first read is the short one: for 20000 bytes the
  // offsets are 16384, 8192 and 0. A size that is an exact multiple, or zero, starts with an empty
  // block, which is skipped below. A count of zero or less reads nothing.
  for (std::int64_t pos = size / kBlock * kBlock; pos >= 0 && total < count; pos -= kBlock) {
    std::int64_t len = std::min(kBlock, size - pos);
    std::string buf(static_cast<size_t>(len), '\0');
    std::fseek(f, pos, SEEK_SET);
    if (len > 0 && std::fread(buf.data(), 1, buf.size(), f) != buf.size()) {
      std::cerr << "Read file error:" << std::strerror(errno) << std::endl;
      std::fclose(f);
      return {};
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
      size_t nl = buf.find('\n', start);
      // What is counted are pieces between newlines, not full lines. "a\nb\n" gives "a", "b" and
      // an empty piece, so a count of 2 returns "b\n"; a line crossing a block boundary counts
      // once in each block.
      pieces.push_back(buf.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    auto trim = [](std::string s) {
      size_t a = s.find_first_not_of('\0');
      if (a == std::string::npos) return std::string();
      size_t b = s.find_last_not_of('\0');
      return s.substr(a, b - a + 1);
    };
    // A block that is empty or holds nothing but NUL bytes uses up none of the count.
    if (pieces.size() == 1 && trim(pieces[0]).empty()) continue;
    size_t keep_from = 0;
    if (total + static_cast<int>(pieces.size()) > count) {
      // Keeps just the newest pieces still wanted: with count 8, total 3 and 10 pieces, it starts
      // at index 5.
      keep_from = pieces.size() - static_cast<size_t>(count - total);
    }
    std::string text;
    for (size_t i = keep_from; i < pieces.size(); ++i) {
      text += trim(pieces[i]);
      // No newline after the last piece: the following block continues that same line, so joining
      // the blocks restores a line that was split.
      if (i + 1 < pieces.size()) text += '\n';
    }
    total += static_cast<int>(pieces.size() - keep_from);
    blocks.push_back(std::move(text));
    if (pos == 0) break;
  }
  std::fclose(f);
  std::string out;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) out += *it;
  return out;
}

std::string GetLastLines(int count) {
  // The log may not have written since midnight: start today's file so the viewer shows today.
  if (auto sink = std::atomic_load(&g_file_sink)) sink->Roll();
  // In debug mode there is no sink to create the file; if it is absent, the result is empty and
  // the reason goes to standard error.
  return GetLastLinesOf(CurrentLogFileName(), count);
}

}  // namespace spa::log
