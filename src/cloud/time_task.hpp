#pragma once
// The registry of named timed jobs: a job runs once after a delay, or every interval, and can
// be looked up, replaced or cancelled by its name. At most one job per name is pending; adding
// under a taken name cancels the earlier job. Jobs run on the worker pool, outside the
// registry's lock, so a job may add or remove jobs (itself included).
// The timers run on the registry's own thread; this header stays free of Asio.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace spa::cloud {

// How callers describe a job.
struct TimeTaskDTO {
  std::string name;
  std::chrono::milliseconds timeout{0};
  std::function<void()> job_func;
};

class TimeTaskService {
 public:
  // Added and removed jobs are announced on `console` (standard output for the process's one).
  explicit TimeTaskService(std::ostream& console);
  ~TimeTaskService();
  TimeTaskService(const TimeTaskService&) = delete;
  TimeTaskService& operator=(const TimeTaskService&) = delete;

  // Runs action once, delay after now.
  void AddTaskWithInterval(const std::string& name, std::chrono::milliseconds delay, std::function<void()> action);
  void AddTaskWithInterval(const TimeTaskDTO& dto) { AddTaskWithInterval(dto.name, dto.timeout, dto.job_func); }
  // Runs action every interval without end, the first time interval after now.
  void AddTask(const std::string& name, std::chrono::milliseconds interval, std::function<void()> action);
  // Whether a job of that name is registered (a one-shot job stays registered after it ran).
  bool CheckTask(const std::string& name);
  int GetTaskNum();
  // Cancels and forgets the job of that name; no effect if there is none.
  void RemoveTask(const std::string& name);
  // Cancels and forgets every job.
  void RemoveAll();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The process's registry, made on first use (safe from any thread); it lives until exit.
TimeTaskService& GetTimeTaskIns();

}  // namespace spa::cloud
