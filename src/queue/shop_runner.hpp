#pragma once
// One writer at a time per shop for the queue rows, and the coalesced queue update: an update
// asked for while one runs makes exactly one more run afterwards, however many were asked.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace spa::queue {

class ShopRunner {
 public:
  // spawn starts a function in the background (the worker pool in the server).
  using Spawn = std::function<void(std::function<void()>)>;
  explicit ShopRunner(Spawn spawn) : spawn_(std::move(spawn)) {}

  // Held by every writer of a shop's queue rows (state operations, leave, adjustment, and
  // each run of the update), so their reads and writes never interleave.
  std::unique_lock<std::mutex> Hold(const std::string& shop);

  // Runs work in the background holding the shop; while a run is going on, the request only
  // marks that the running work is due once more (a shop's work is always the same update).
  void Request(const std::string& shop, std::function<void()> work);

 private:
  struct Shop {
    std::mutex writer;
    bool running = false;
    bool again = false;
  };
  Shop& Of(const std::string& shop);
  void Loop(Shop& s, const std::function<void()>& work);

  Spawn spawn_;
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<Shop>> shops_;
};

}  // namespace spa::queue
