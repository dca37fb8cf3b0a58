/*
 * Turns command-line arguments into a Flags value, driven by a table of definitions. ParseFlags
 * splits each argument into name and value, finds the definition and lets its setter convert and
 * store the value. The same table produces the usage text, which accompanies help requests and
 * errors. Parsing stops at the first error, and the outcome then carries an exit code and message.
 */
#include "app/flags.hpp"

#include <charconv>
#include <functional>
#include <sstream>

namespace spa::app {
namespace {

struct FlagDef {
  const char* name;
  const char* help;
  bool is_bool;
  // Shown in the usage text only; the effective default is the member initializer in Flags, so a
  // change must be made in both places.
  std::string default_text;
  // Stores the value and returns false if it is not acceptable, which ParseFlags reports as a
  // parse error.
  std::function<bool(Flags&, const std::string&)> set;
};

bool ParseIntValue(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be consumed: "60" passes, while "60s" stops at the "s" and is refused. A
  // number too large for int fails through ec.
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool ParseBoolValue(const std::string& s, bool& out) {
  // The forms Go's strconv.ParseBool accepts.
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return out = true, true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return out = false, true;
  return false;
}

std::vector<FlagDef> Definitions() {
  // The member pointer lets one lambda serve every integer flag, binding each definition to its
  // own field.
  auto int_flag = [](const char* name, const char* help, int Flags::*m, int def) {
    return FlagDef{name, help, false, std::to_string(def),
                   [m](Flags& f, const std::string& v) { return ParseIntValue(v, f.*m); }};
  };
  auto str_flag = [](const char* name, const char* help, std::string Flags::*m, const char* def) {
    return FlagDef{name, help, false, def, [m](Flags& f, const std::string& v) {
                     f.*m = v;
                     return true;
                   }};
  };
  return {
      FlagDef{"debug", "isDebug", true, "false",
              [](Flags& f, const std::string& v) { return ParseBoolValue(v, f.debug); }},
      int_flag("keepalive", "Keepalive (sec)", &Flags::keepalive, 300),
      int_flag("connecttimeout", "Connect Timeout (sec)", &Flags::connecttimeout, 2),
      int_flag("acktimeout", "Ack Timeout (sec)", &Flags::acktimeout, 20),
      int_flag("retries", "Timeout Retries", &Flags::retries, 3),
      str_flag("auth", "Authenticator Type", &Flags::auth, "mockSuccess"),
      str_flag("sessions", "Session Provider Type", &Flags::sessions, "mem"),
      str_flag("topics", "Topics Provider Type", &Flags::topics, "mem"),
      str_flag("cpuprofile", "CPU Profile Filename", &Flags::cpuprofile, ""),
      str_flag("wsaddr", "HTTP websocket address, eg. ':8080'", &Flags::wsaddr, ""),
      str_flag("wssaddr", "HTTPS websocket address, eg. ':8081'", &Flags::wssaddr, ""),
      str_flag("wsscertpath", "HTTPS server public key file", &Flags::wsscertpath, ""),
      str_flag("wsskeypath", "HTTPS server private key file", &Flags::wsskeypath, ""),
#ifdef _WIN32
      FlagDef{"service", "Windows service: install, uninstall (or run, for the service manager)", false, "",
              [](Flags& f, const std::string& v) {
                f.service = v;
                return v == "install" || v == "uninstall" || v == "run";
              }},
#endif
  };
}

std::string Usage(const std::vector<FlagDef>& defs, const std::string& program) {
  std::vector<const FlagDef*> sorted;
  for (const auto& d : defs) sorted.push_back(&d);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return std::string(a->name) < b->name; });
  std::ostringstream out;
  out << "Usage of " << program << ":\n";
  for (const FlagDef* d : sorted) {
    out << "  -" << d->name;
    // The type word is inferred from the default: "300" starts with a digit and shows "int", while
    // "mem" or an empty default shows "string".
    if (!d->is_bool) out << (d->default_text.empty() || !std::isdigit(d->default_text[0]) ? " string" : " int");
    out << "\n    \t" << d->help;
    if (!d->default_text.empty() && d->default_text != "false") {
      bool quoted = !std::isdigit(static_cast<unsigned char>(d->default_text[0]));
      out << " (default " << (quoted ? "\"" : "") << d->default_text << (quoted ? "\"" : "") << ")";
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace

FlagsOutcome ParseFlags(const std::vector<std::string>& args, const std::string& program) {
  const auto defs = Definitions();
  FlagsOutcome out;
  auto fail = [&](const std::string& why) {
    out.exit_code = 2;
    out.message = why + "\n" + Usage(defs, program);
    return out;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" counts as a non-flag argument too.
    if (a.size() < 2 || a[0] != '-') break;  // first non-flag argument ends the flags
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) break;  // "--"
    std::string body = a.substr(dashes);
    // Rejects a third dash and a missing name, as in "---debug" or "-=5".
    if (body.empty() || body[0] == '-' || body[0] == '=') return fail("bad flag syntax: " + a);
    std::string name = body, value;
    bool has_value = false;
    // Only the first "=" splits, so "-auth=a=b" gives the value "a=b".
    if (auto eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      has_value = true;
    }
    if (name == "h" || name == "help") {
      out.exit_code = 0;
      out.message = Usage(defs, program);
      return out;
    }
    const FlagDef* def = nullptr;
    for (const auto& d : defs)
      if (name == d.name) def = &d;
    if (!def) return fail("flag provided but not defined: -" + name);
    if (def->is_bool) {
      // A boolean never takes the next argument: "-debug false" sets debug to true, and "false"
      // then ends the flags. Turning it off needs "-debug=false".
      if (!has_value) value = "true";
    } else if (!has_value) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // Advancing i consumes the value, so it is not read as a flag even if it starts with a dash.
      value = args[++i];
    }
    if (!def->set(out.flags, value)) {
      return fail("invalid value \"" + value + "\" for flag -" + name + ": parse error");
    }
  }
  return out;
}

}  // namespace spa::app
