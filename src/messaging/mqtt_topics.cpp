/*
 * Decides whether one topic filter matches one topic name by walking both strings level by level,
 * holding no state between calls.
 */
#include "messaging/mqtt_topics.hpp"

namespace spa::mqtt {

bool TopicMatches(std::string_view filter, std::string_view topic) {
  if (!topic.empty() && topic[0] == '$' && !filter.empty() && (filter[0] == '+' || filter[0] == '#'))
    return false;
  std::size_t f = 0, t = 0;
  while (true) {
    std::size_t fe = filter.find('/', f);
    std::string_view fl = filter.substr(f, fe == std::string_view::npos ? std::string_view::npos : fe - f);
    if (fl == "#") return true;
    if (t > topic.size()) {
      return false;  // the topic has run out of levels
    }
    std::size_t te = topic.find('/', t);
    std::string_view tl = topic.substr(t, te == std::string_view::npos ? std::string_view::npos : te - t);
    // An empty level counts: "a/+" matches "a/", where tl is empty, but not "a", which has one
    // level fewer.
    if (fl != "+" && fl != tl) return false;
    bool f_last = fe == std::string_view::npos;
    bool t_last = te == std::string_view::npos;
    if (f_last && t_last) return true;
    // The topic goes deeper than the filter: "a" does not match "a/b".
    if (f_last) return false;
    if (t_last) {
      // Only "x/#" can still match "x".
      std::string_view rest = filter.substr(fe + 1);
      return rest == "#";
    }
    f = fe + 1;
    t = te + 1;
  }
}

}  // namespace spa::mqtt
