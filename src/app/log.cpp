#include "app/log.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <boost/stacktrace.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/clock.hpp"
#include "core/datetime.hpp"

namespace spa::log {
namespace {

std::shared_ptr<spdlog::logger> g_logger;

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
  auto now = app::ShopNow();
  core::WallTime wall(duration_cast<nanoseconds>(now.time_since_epoch()));
  std::string s = core::FormatDateTime(wall);
  s[10] = 'T';
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char buf[16];
  std::snprintf(buf, sizeof buf, ".%03lld+0800", static_cast<long long>(ms));
  return s + buf;
}

// The caller as its last directory and file name, like "http/router.cpp:42".
std::string ShortCaller(const Loc& loc) {
  std::string_view f = loc.file_name();
  size_t last = f.rfind('/');
  if (last != std::string_view::npos && last > 0) {
    size_t prev = f.rfind('/', last - 1);
    if (prev != std::string_view::npos) f.remove_prefix(prev + 1);
  }
  return std::string(f) + ":" + std::to_string(loc.line());
}

std::string FormatLine(Level level, std::string_view msg, Fields fields, const Loc& loc) {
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
      line += f.json;
    }
    line += '}';
  }
  if (level >= Level::kError) {
    std::ostringstream trace;
    trace << boost::stacktrace::stacktrace(3, 64);
    line += '\n';
    line += trace.str();
    while (!line.empty() && line.back() == '\n') line.pop_back();
  }
  return line;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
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
Field F(std::string_view key, const char* text) { return F(key, std::string_view(text)); }
Field F(std::string_view key, const std::string& text) { return F(key, std::string_view(text)); }
Field F(std::string_view key, std::int64_t v) { return {std::string(key), std::to_string(v)}; }
Field F(std::string_view key, int v) { return {std::string(key), std::to_string(v)}; }
Field F(std::string_view key, double v) {
  if (!std::isfinite(v)) return {std::string(key), "null"};
  std::ostringstream s;
  s << v;
  return {std::string(key), s.str()};
}
Field F(std::string_view key, bool v) { return {std::string(key), v ? "true" : "false"}; }

std::string CurrentLogFileName() {
  using namespace std::chrono;
  auto now = app::ShopNow();
  core::WallTime wall(duration_cast<nanoseconds>(now.time_since_epoch()));
  std::string date = core::FormatDate(wall);
  std::erase(date, '-');
  return "logs/log" + date + ".log";
}

bool InitLogger(bool debug) {
  try {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    std::string path = CurrentLogFileName();
    if (!debug) {
      std::error_code ec;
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
      sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false));
    }
    auto logger = std::make_shared<spdlog::logger>("spa", sinks.begin(), sinks.end());
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    if (!debug) {
      // The logger's own failures go to the log file, as far as it can still be written.
      logger->set_error_handler([path](const std::string& msg) {
        std::ofstream f(path, std::ios::app);
        f << "logger error: " << msg << "\n";
      });
    }
    std::atomic_store(&g_logger, logger);
    return true;
  } catch (const std::exception& e) {
    std::cerr << "init logger error: " << e.what() << std::endl;
    return false;
  }
}

void Write(Level level, std::string_view msg, Fields fields, const Loc& loc) {
  if (level < Level::kInfo) return;  // the minimum level is info
  std::string line = FormatLine(level, msg, fields, loc);
  auto logger = std::atomic_load(&g_logger);
  if (logger) {
    logger->info(line);
  } else {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

void Fatal(std::string_view msg, Fields fields, Loc loc) {
  Write(Level::kFatal, msg, fields, loc);
  if (auto logger = std::atomic_load(&g_logger)) logger->flush();
  std::fflush(stdout);
  std::exit(1);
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
    if (pieces.size() == 1 && trim(pieces[0]).empty()) continue;
    size_t keep_from = 0;
    if (total + static_cast<int>(pieces.size()) > count) {
      keep_from = pieces.size() - static_cast<size_t>(count - total);
    }
    std::string text;
    for (size_t i = keep_from; i < pieces.size(); ++i) {
      text += trim(pieces[i]);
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

std::string GetLastLines(int count) { return GetLastLinesOf(CurrentLogFileName(), count); }

}  // namespace spa::log
