/*
 * Keeps named timers on one Asio thread and hands their actions to the worker pool when they go
 * off. The public methods and the timer handler Fire meet in Impl, where one mutex guards the job
 * map, the id counter and the timers themselves. Add arms a timer, Fire checks that the job is
 * still the registered one, re-arms it if it repeats and then starts the action. The constructor
 * starts the thread and the destructor stops and joins it.
 */
#include "cloud/time_task.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "app/clock.hpp"
#include "app/tasks.hpp"
#include "core/datetime.hpp"

namespace spa::cloud {

namespace asio = boost::asio;

struct TimeTaskService::Impl : std::enable_shared_from_this<Impl> {
  struct Job {
    // Tells a job from an earlier one of the same name; see Fire.
    std::uint64_t id = 0;
    std::unique_ptr<asio::steady_timer> timer;
    std::function<void()> action;
    std::chrono::milliseconds interval{0};
    bool repeat = false;
  };

  explicit Impl(std::ostream& out) : console(out), work(asio::make_work_guard(io)) {}

  void Start() {
    thread = std::thread([this] { io.run(); });
  }

  void Stop() {
    {
      std::lock_guard lk(mu);
      CancelAllLocked();
    }
    // Without the work guard and with the loop stopped, run() returns, so the join below can
    // finish. The lock is already released here, because a handler waiting for it in Fire would
    // otherwise block the join.
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
  }

  void Add(const std::string& name, std::chrono::milliseconds every, std::function<void()> action, bool repeat) {
    std::lock_guard lk(mu);
    if (auto it = jobs.find(name); it != jobs.end()) {
      // Cancelling cannot call back a handler that is already queued with success; the new id
      // makes Fire ignore it.
      it->second->timer->cancel();
      jobs.erase(it);
    }
    auto job = std::make_shared<Job>();
    job->id = ++next_id;
    job->timer = std::make_unique<asio::steady_timer>(io);
    job->action = std::move(action);
    job->interval = every;
    job->repeat = repeat;
    job->timer->expires_after(every);
    // Arming before the map entry exists is harmless: even with a zero delay, Fire waits for the
    // lock held here and finds the job registered.
    Arm(name, job);
    jobs[name] = job;
    char line[64];
    // Whole seconds, rounded down and padded to two places: 5000 ms prints as " 5", 1500 ms as "
    // 1".
    std::snprintf(line, sizeof line, "%2lld", static_cast<long long>(
                                                 std::chrono::duration_cast<std::chrono::seconds>(every).count()));
    Print(Now() + "| [ added ] taskName [" + name + "] duration=[" + line + "] \n");
  }

  // Called with the lock held.
  void Arm(const std::string& name, const std::shared_ptr<Job>& job) {
    // The handler is stored inside io, which Impl owns, so a shared pointer in it would keep Impl
    // alive through itself. weak_from_this needs Impl to be held by a shared_ptr, as the service's
    // constructor arranges.
    std::weak_ptr<Impl> self = weak_from_this();
    std::uint64_t id = job->id;
    job->timer->async_wait([self, name, id](const boost::system::error_code& ec) {
      if (ec) return;  // cancelled
      if (auto impl = self.lock()) impl->Fire(name, id);
    });
  }

  void Fire(const std::string& name, std::uint64_t id) {
    std::function<void()> action;
    {
      std::lock_guard lk(mu);
      auto it = jobs.find(name);
      // A job replaced or removed after its timer went off does not run.
      if (it == jobs.end() || it->second->id != id) return;
      const auto& job = it->second;
      // Copied, not moved, since a repeating job needs its action again.
      action = job->action;
      if (job->repeat) {
        // Counts from the planned expiry and not from now, so delays do not add up: with a 10 s
        // interval, a firing due at 20 s but handled at 20.3 s is followed by one at 30 s.
        job->timer->expires_at(job->timer->expiry() + job->interval);
        Arm(name, job);
      }
    }
    app::Go(std::move(action));
  }

  void CancelAllLocked() {
    for (auto& [name, job] : jobs) job->timer->cancel();
    jobs.clear();
  }

  static std::string Now() { return core::FormatTimeOfDay(core::WallTime(app::ShopNow().time_since_epoch())); }

  // Called with the lock held, which keeps lines from different threads apart.
  void Print(const std::string& line) {
    console << line;
    console.flush();
  }

  std::ostream& console;
  // Must come before work, which is built from it, and before jobs: members are destroyed in
  // reverse order, so the timers go while their io_context still exists.
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Job>> jobs;
  std::uint64_t next_id = 0;
};

TimeTaskService::TimeTaskService(std::ostream& console) : impl_(std::make_shared<Impl>(console)) { impl_->Start(); }

TimeTaskService::~TimeTaskService() { impl_->Stop(); }

void TimeTaskService::AddTaskWithInterval(const std::string& name, std::chrono::milliseconds delay,
                                          std::function<void()> action) {
  impl_->Add(name, delay, std::move(action), false);
}

void TimeTaskService::AddTask(const std::string& name, std::chrono::milliseconds interval,
                              std::function<void()> action) {
  impl_->Add(name, interval, std::move(action), true);
}

bool TimeTaskService::CheckTask(const std::string& name) {
  std::lock_guard lk(impl_->mu);
  return impl_->jobs.contains(name);
}

int TimeTaskService::GetTaskNum() {
  std::lock_guard lk(impl_->mu);
  return static_cast<int>(impl_->jobs.size());
}

void TimeTaskService::RemoveTask(const std::string& name) {
  std::lock_guard lk(impl_->mu);
  impl_->Print(Impl::Now() + "| [removed] token [" + name + "] by Task \n");
  if (auto it = impl_->jobs.find(name); it != impl_->jobs.end()) {
    it->second->timer->cancel();
    impl_->jobs.erase(it);
  }
}

void TimeTaskService::RemoveAll() {
  std::lock_guard lk(impl_->mu);
  impl_->CancelAllLocked();
}

TimeTaskService& GetTimeTaskIns() {
  // Never deleted, so no destructor joins the timer thread during process exit.
  static TimeTaskService* ins = new TimeTaskService(std::cout);  // lives until the process ends
  return *ins;
}

}  // namespace spa::cloud
