/*
 * Runs a Python server as a child process for the life of one object and gives tests its address
 * and certificate files. The constructor makes a temporary directory, joins two pipes to the child
 * and reads the port from its first output line. Tests must check Ok() before they use the
 * address, because a failed start leaves the port at 0. The destructor ends the child before it
 * deletes the directory.
 */
#pragma once
// Starts https_double.py (the stand-in cloud on 127.0.0.1 with a throwaway certificate
// authority) in a temporary directory, and ends it when the value goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace spa::cloud::testing {

// The process id keeps programs running side by side apart; the atomic counter does the same for
// directories made within one program.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() /
             (prefix + std::to_string(::getpid()) + "_" + std::to_string(n++));
  // An earlier process with the same id may have left files under this name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

class CloudDouble {
 public:
  explicit CloudDouble(bool plain = false) : dir_(MakeTempDir("spa_cloud_double_")) {
    int out[2], in[2];
    // Close-on-exec keeps these ends out of other children, where an open write end would hold the
    // double's input open. The copies that adddup2 makes as 0 and 1 lose the flag and reach the
    // child.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    std::string script = SPA_CLOUD_DOUBLE_SCRIPT;
    std::string d = dir_.string();
    // Without plain the argument list already ends at the first nullptr.
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "--dir", d.c_str(), plain ? "--plain" : nullptr,
                          nullptr};
    int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held this write end, fgets below would wait for ever if the child died
    // before printing.
    close(out[1]);
    close(in[0]);
    stdin_fd_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    FILE* f = fdopen(out[0], "r");
    char line[128] = {};
    // fgets waits for the child's line, so the port is known once the constructor returns: "PORT
    // 40123" gives 40123.
    if (f && fgets(line, sizeof line, f)) std::sscanf(line, "PORT %d", &port_);
    if (f) fclose(f);
  }

  ~CloudDouble() {
    if (stdin_fd_ >= 0) close(stdin_fd_);  // the double exits when its input ends
    if (pid_ > 0) {
      // The kill covers a child that has not yet reacted to its closed input, and waitpid then
      // reaps it so that no zombie stays.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  bool Ok() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string PlainBase() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string CaFile() const { return (dir_ / "ca.pem").string(); }
  std::string OtherCaFile() const { return (dir_ / "other-ca.pem").string(); }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int stdin_fd_ = -1;
};

}  // namespace spa::cloud::testing
