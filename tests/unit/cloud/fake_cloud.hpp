/*
 * Runs a scripted HTTPS server as a child process and steers it through the same address that the
 * client under test calls. A test scripts answers for a method and path, lets its client call,
 * then reads back the recorded requests. Script, Reset and Requests all go through Control, which
 * trusts the certificate authority file in the child's directory. Requests pile up until a reset,
 * so tests sharing one object have to call Reset before they count them.
 */
#pragma once
// Starts tests/integration/fake_cloud.py (the scripted fake of the chain's cloud on
// 127.0.0.1) for C++ tests, scripts its answers and reads what it received.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cloud/transfer.hpp"
#include "cloud_double.hpp"
#include "core/json.hpp"

namespace spa::cloud::testing {

class FakeCloud {
 public:
  FakeCloud() : dir_(MakeTempDir("spa_fake_cloud_")) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    std::string script = SPA_FAKE_CLOUD_SCRIPT;
    std::string d = dir_.string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "--dir", d.c_str(), nullptr};
    int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(in[0]);
    stdin_fd_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    // Waits for the child's first line. If the child ends early or prints something else, port_
    // stays 0 and Ok() is false.
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    if (f && fgets(line, sizeof line, f)) std::sscanf(line, "PORT %d", &port_);
    if (f) fclose(f);
  }
  ~FakeCloud() {
    if (stdin_fd_ >= 0) close(stdin_fd_);  // the fake ends when its input closes
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  // A copy would close the same descriptor, kill the same process and delete the same directory a
  // second time.
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  bool Ok() const { return port_ > 0; }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string CaFile() const { return (dir_ / "ca.pem").string(); }

  // answers: a list of {"status", "json" | "text"+"type", "delay"}; the last one repeats.
  void Script(const std::string& method, const std::string& path, const Json& answers) {
    Control("POST", "script", Json{{"method", method}, {"path", path}, {"answers", answers}}.dump());
  }
  void Reset() { Control("POST", "reset", "{}"); }
  // Every request received since the last reset: {"method", "path", "headers", "body"}.
  Json Requests() {
    auto body = Control("GET", "requests", "");
    // Malformed text gives a discarded value instead of an exception, so the test goes on to fail
    // at its own checks.
    return Json::parse(body, nullptr, false);
  }

  // The body is given as a JSON value. An answer that must be broken JSON, or of another content
  // type, needs Text instead.
  static Json Answer(int status, const Json& body, double delay = 0) {
    return Json{{"status", status}, {"json", body}, {"delay", delay}};
  }
  static Json Text(int status, const std::string& text, const std::string& type) {
    return Json{{"status", status}, {"text", text}, {"type", type}};
  }

 private:
  // Commands go to paths under /__fake__/, apart from the ones a test scripts. A failed command
  // marks the running test as failed without stopping it; the caller gets the body that came, or
  // an empty text when the transfer itself failed.
  std::string Control(const std::string& method, const std::string& op, const std::string& body) {
    Transfer t;
    t.method = method;
    t.url = Base() + "/__fake__/" + op;
    t.ca_file = CaFile();
    // The body argument counts for POST alone; a GET command leaves it out.
    if (method == "POST") t.body = body;
    t.headers.push_back("Content-Type: application/json");
    auto r = Perform(t);
    if (!r || r->status != 200) ADD_FAILURE() << "fake cloud control " << op << " failed";
    return r ? r->body : std::string();
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int stdin_fd_ = -1;
};

}  // namespace spa::cloud::testing
