// libFuzzer target for the MQTT packet decoder: any bytes must decode or fail cleanly,
// and whatever decodes must survive re-encoding and decode to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "messaging/mqtt_codec.hpp"
#include "messaging/mqtt_topics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spa::mqtt;
  std::span<const std::uint8_t> in(data, size);
  while (!in.empty()) {
    std::size_t used = 0;
    auto p = DecodeOne(in, 1 << 16, used);
    if (!p || !*p) break;
    std::string again = Encoded(**p);
    std::size_t used2 = 0;
    auto q = DecodeOne({reinterpret_cast<const std::uint8_t*>(again.data()), again.size()}, 1 << 16, used2);
    if (!q || !*q || Encoded(**q) != again) std::abort();
    if (auto* pub = std::get_if<Publish>(&**p)) {
      SubscriptionTree<int> tree;
      tree.Add("#", 1, 0);
      tree.Add("+/+", 2, 1);
      std::vector<std::pair<int, std::uint8_t>> out;
      tree.Match(pub->topic, out);
      // The tree and the plain matcher must agree.
      bool any = TopicMatches("#", pub->topic);
      if (any != std::any_of(out.begin(), out.end(), [](auto& m) { return m.first == 1; })) std::abort();
    }
    in = in.subspan(used);
  }
  return 0;
}
