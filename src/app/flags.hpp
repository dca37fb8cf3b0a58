#pragma once
// The command line: Go-style single-dash flags (-debug, -keepalive=60, -auth mockSuccess).
#include <string>
#include <vector>

namespace spa::app {

struct Flags {
  bool debug = false;
  int keepalive = 300;
  int connecttimeout = 2;
  int acktimeout = 20;
  int retries = 3;
  std::string auth = "mockSuccess";
  std::string sessions = "mem";
  std::string topics = "mem";
  std::string cpuprofile;
  std::string wsaddr;
  std::string wssaddr;
  std::string wsscertpath;
  std::string wsskeypath;
  // Windows only: "install", "uninstall" (the service that starts with the machine) or "run"
  // (how the service manager starts it).
  std::string service;
};

struct FlagsOutcome {
  Flags flags;
  // -1: go on; otherwise exit with this status (2 on a bad command line, 0 after -h).
  int exit_code = -1;
  // Usage text or the reason, for standard error.
  std::string message;
};

// Parses argv the way Go's flag package does: flags stop at the first non-flag argument
// or after "--"; an undefined flag or a bad value prints the usage and exits 2.
FlagsOutcome ParseFlags(const std::vector<std::string>& args, const std::string& program);

}  // namespace spa::app
