#pragma once
// Small builders for queue pictures: rows, clocks and technicians of one shop "0101".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "queue/queue_picture.hpp"

namespace spa::queue::testing {

using namespace std::chrono;

inline core::WallTime At(int h, int mi = 0, int s = 0, unsigned day = 1) {
  return core::WallTime(local_days{year{2024} / 5 / day}) + hours(h) + minutes(mi) + seconds(s);
}
inline core::Datetime Dt(int h, int mi = 0, int s = 0, unsigned day = 1) { return core::Datetime(At(h, mi, s, day)); }

// A queue row of technician w in headship h.
inline store::WorkerQueue Row(const std::string& w, const std::string& h, int index, int state = store::kWorkerIdle,
                              int queue_state = store::kQueueNormal) {
  store::WorkerQueue r;
  r.id = "Q-" + w + "-" + h;
  r.worker_id = w;
  r.headship_id = h;
  r.current_index = r.next_index = r.original_index = index;
  r.worker_state = state;
  r.queue_state = queue_state;
  r.shop_id = "0101";
  return r;
}

inline store::AppointConsumeWorker Clock(const std::string& w, const std::string& h, bool named = false,
                                         bool added = false) {
  store::AppointConsumeWorker k;
  k.id = "K-" + w + "-" + h;
  k.worker_id = w;
  k.headship_id = h;
  k.is_named = named ? 1 : 0;
  k.is_add_clock = added ? 1 : 0;
  k.start_datetime = Dt(10);
  return k;
}

inline store::Worker Tech(const std::string& w, const std::string& sex = "女", int trait = 0) {
  store::Worker t;
  t.archives_id = w;
  t.id = "S" + w;
  t.name = "技师" + w;
  t.sex = sex;
  t.state = store::kWorkerEmployed;
  t.shop_id = "0101";
  t.headship_trait = trait;
  return t;
}

inline store::HeadShip Headship(const std::string& id) {
  store::HeadShip h;
  h.id = id;
  h.name = "职务" + id;
  return h;
}

// A picture of idle technicians A, B, C ... in headship H1 at positions 1, 2, 3 ...
inline QueuePicture Shop(const std::vector<std::string>& workers, bool dynamic) {
  QueuePicture p;
  p.shop_id = "0101";
  p.parameter.worker_queue_type = dynamic ? 1 : 0;
  p.parameter.dynamic_queue_type = 1;
  p.headships = {Headship("H1"), Headship("H2")};
  int i = 1;
  for (const auto& w : workers) {
    p.rows.push_back(Row(w, "H1", i++));
    if (dynamic) p.rows.back().original_index = 0;  // no place to return to
    p.workers.push_back(Tech(w));
  }
  p.loaded = p.rows;
  return p;
}

// Both the loaded and the current row of a technician (the state before the update).
inline store::WorkerQueue& Both(QueuePicture& p, const std::string& w, const std::string& h = "H1") {
  for (auto& r : p.loaded)
    if (r.worker_id == w && r.headship_id == h) {
      for (auto& c : p.rows)
        if (c.worker_id == w && c.headship_id == h) return c;
    }
  ADD_FAILURE() << "no row " << w << " " << h;
  static store::WorkerQueue none;
  return none;
}
// Applies a change to the loaded and the current row alike.
template <typename F>
void Stored(QueuePicture& p, const std::string& w, F f, const std::string& h = "H1") {
  for (auto& r : p.loaded)
    if (r.worker_id == w && r.headship_id == h) f(r);
  for (auto& r : p.rows)
    if (r.worker_id == w && r.headship_id == h) f(r);
}

// Workers of a headship by position: "B C A".
inline std::string Order(const std::vector<store::WorkerQueue>& rows, const std::string& h = "H1") {
  std::vector<const store::WorkerQueue*> in;
  for (const auto& r : rows)
    if (r.headship_id == h) in.push_back(&r);
  std::stable_sort(in.begin(), in.end(), [](auto* a, auto* b) { return a->current_index < b->current_index; });
  std::string out;
  for (auto* r : in) out += (out.empty() ? "" : " ") + r->worker_id;
  return out;
}

inline const store::WorkerQueue& RowOf(const QueueChanges& c, const std::string& w, const std::string& h = "H1") {
  for (const auto& r : c.rows)
    if (r.worker_id == w && r.headship_id == h) return r;
  ADD_FAILURE() << "no row " << w << " " << h;
  static store::WorkerQueue none;
  return none;
}

// The picture of the next update: the result stored, nothing else changed.
inline QueuePicture Next(QueuePicture p, const QueueChanges& c) {
  p.loaded = c.rows;
  p.rows = c.rows;
  return p;
}

}  // namespace spa::queue::testing
