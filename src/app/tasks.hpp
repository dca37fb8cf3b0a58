#pragma once
// The worker pool: request handlers and background work run here, never on the
// network threads.
#include <cstddef>
#include <functional>

namespace spa::app {

// Starts the process-wide worker pool (idempotent).
void StartWorkers(std::size_t threads);
// Runs fn on the worker pool; before StartWorkers it runs on a detached thread.
void Go(std::function<void()> fn);
// Stops the pool after the queued work (tests, orderly exit).
void StopWorkers();

}  // namespace spa::app
