#pragma once
// Topic filters: matching and the subscription tree. Pure data structures, no locking.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace spa::mqtt {

// True when `topic` (a topic name) matches `filter` (a valid filter); topics beginning
// with '$' are not matched by a wildcard in the first level.
bool TopicMatches(std::string_view filter, std::string_view topic);

// Subscriptions by filter level. K identifies a subscriber (the broker uses a session pointer).
template <class K>
class SubscriptionTree {
 public:
  // Adds or replaces the subscription of `who` to `filter`; returns true when it is new.
  bool Add(std::string_view filter, K who, std::uint8_t qos) {
    Node* n = &root_;
    ForEachLevel(filter, [&](std::string_view level) {
      auto it = n->children.find(level);
      if (it == n->children.end())
        it = n->children.emplace(std::string(level), std::make_unique<Node>()).first;
      n = it->second.get();
    });
    for (auto& s : n->subs) {
      if (s.first == who) {
        s.second = qos;
        return false;
      }
    }
    n->subs.emplace_back(who, qos);
    ++count_;
    return true;
  }

  // Removes the subscription; returns true when there was one.
  bool Remove(std::string_view filter, K who) {
    std::vector<std::pair<Node*, std::string_view>> path;
    Node* n = &root_;
    bool found = true;
    ForEachLevel(filter, [&](std::string_view level) {
      if (!found) return;
      auto it = n->children.find(level);
      if (it == n->children.end()) {
        found = false;
        return;
      }
      path.emplace_back(n, it->first);
      n = it->second.get();
    });
    if (!found) return false;
    auto it = std::find_if(n->subs.begin(), n->subs.end(), [&](auto& s) { return s.first == who; });
    if (it == n->subs.end()) return false;
    *it = n->subs.back();
    n->subs.pop_back();
    --count_;
    // Prune empty branches so a long-running broker does not keep dead topics.
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
      auto child = p->first->children.find(p->second);
      if (!child->second->subs.empty() || !child->second->children.empty()) break;
      p->first->children.erase(child);
    }
    return true;
  }

  // Appends every (subscriber, qos) whose filter matches `topic`. A subscriber with
  // several matching filters appears once per filter; callers merge.
  void Match(std::string_view topic, std::vector<std::pair<K, std::uint8_t>>& out) const {
    levels_.clear();
    ForEachLevel(topic, [&](std::string_view l) { levels_.push_back(l); });
    MatchFrom(&root_, 0, !topic.empty() && topic[0] == '$', out);
  }

  std::size_t size() const { return count_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Node {
    std::unordered_map<std::string, std::unique_ptr<Node>, Hash, std::equal_to<>> children;
    std::vector<std::pair<K, std::uint8_t>> subs;
  };

  template <class F>
  static void ForEachLevel(std::string_view s, F&& f) {
    std::size_t start = 0;
    while (true) {
      std::size_t slash = s.find('/', start);
      if (slash == std::string_view::npos) {
        f(s.substr(start));
        return;
      }
      f(s.substr(start, slash - start));
      start = slash + 1;
    }
  }

  void MatchFrom(const Node* n, std::size_t i, bool dollar, std::vector<std::pair<K, std::uint8_t>>& out) const {
    bool wild_ok = !(dollar && i == 0);
    if (wild_ok) {
      // "a/#" also matches "a" itself.
      if (auto it = n->children.find(std::string_view("#")); it != n->children.end())
        out.insert(out.end(), it->second->subs.begin(), it->second->subs.end());
    }
    if (i == levels_.size()) {
      out.insert(out.end(), n->subs.begin(), n->subs.end());
      return;
    }
    if (auto it = n->children.find(levels_[i]); it != n->children.end()) MatchFrom(it->second.get(), i + 1, dollar, out);
    if (wild_ok) {
      if (auto it = n->children.find(std::string_view("+")); it != n->children.end())
        MatchFrom(it->second.get(), i + 1, dollar, out);
    }
  }

  Node root_;
  std::size_t count_ = 0;
  // Scratch space for Match; callers hold the tree's lock exclusively or per thread.
  static inline thread_local std::vector<std::string_view> levels_;
};

}  // namespace spa::mqtt
