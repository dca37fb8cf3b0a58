/*
 * Keeps the followed orders and refunds as one JSON array on disk, rewritten whole on every
 * change. Put and Remove each hold the mutex over a full read, edit and write, so two changes made
 * at once cannot lose each other's entry. Load copies the entries out under the same mutex and
 * deciphers them afterwards. Terminal keys are enciphered on the way into an entry and deciphered
 * only in Load, so the read and write helpers never handle a plain key.
 */
#include "checkout/online_pay_journal.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "app/durable_file.hpp"
#include "app/log.hpp"
#include "checkout/online_pay.hpp"
#include "core/cipher.hpp"
#include "core/json.hpp"

namespace spa::checkout {

// The caller must hold mu_. A file that does not exist yet gives an empty list without a log line,
// which is what the first Put meets.
std::vector<PendingOrderJournal::Entry> PendingOrderJournal::ReadLocked() {
  std::vector<Entry> out;
  std::ifstream in(file_);
  if (!in) return out;
  std::stringstream ss;
  ss << in.rdbuf();
  // The false argument turns exceptions off: malformed text comes back as a discarded value,
  // tested on the next line.
  Json doc = Json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) {
    log::Error("待查询支付订单文件无法读取", {log::F("文件", file_.string())});
    return out;
  }
  for (const auto& j : doc) {
    if (!j.is_object()) continue;
    // A missing key or a value of another type reads as empty text, so an entry with fewer fields
    // still loads.
    auto text = [&](const char* key) {
      auto it = j.find(key);
      return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Only whole numbers count: 1.5 or "7" in quotes reads as 0, the same as a missing key.
    auto number = [&](const char* key) -> long long {
      auto it = j.find(key);
      return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
    };
    auto refund = j.find("refund");
    auto money = j.find("money");
    Entry e{.order_id = text("orderId"),
            .terminal_sn = text("terminalSn"),
            .terminal_key_cipher = text("terminalKey"),
            .notice_msg = text("noticeMsg"),
            .base_uri = text("baseUri"),
            .refund = refund != j.end() && refund->is_boolean() && refund->get<bool>(),
            .type = static_cast<int>(number("type")),
            .money = money != j.end() && money->is_number() ? money->get<double>() : 0,
            .key_id = text("keyId"),
            .operator_id = text("operator"),
            .started_ms = number("startedAt")};
    // Put and Remove find entries by order number, so one without a number could never be replaced
    // or dropped.
    if (!e.order_id.empty()) out.push_back(std::move(e));
  }
  return out;
}

// The caller must hold mu_. The key names here must match those in ReadLocked: one renamed on a
// single side reads back as empty, 0 or false without any error.
Result<void> PendingOrderJournal::WriteLocked(const std::vector<Entry>& entries) {
  Json doc = Json::array();
  for (const auto& e : entries)
    doc.push_back(Json{{"orderId", e.order_id},
                       {"refund", e.refund},
                       {"terminalSn", e.terminal_sn},
                       {"terminalKey", e.terminal_key_cipher},
                       {"noticeMsg", e.notice_msg},
                       {"baseUri", e.base_uri},
                       {"type", e.type},
                       {"money", e.money},
                       {"keyId", e.key_id},
                       {"operator", e.operator_id},
                       {"startedAt", e.started_ms}});
  auto written = app::WriteFileDurably(file_, doc.dump());
  if (!written) return Fail(Error::Internal("无法写入待查询支付订单文件: " + written.error().string()));
  return {};
}

Result<void> PendingOrderJournal::Put(const OnlinePaymentMSG& msg) {
  // Enciphering comes before the lock and the read, so a failure here returns with the file
  // untouched.
  auto key = core::LegacyEncryStr(msg.terminal_key, app_secret_);
  if (!key) return Fail(key.error());
  Entry entry{.order_id = msg.order_id,
              .terminal_sn = msg.terminal_sn,
              .terminal_key_cipher = *key,
              .notice_msg = msg.notice_msg,
              .base_uri = msg.base_uri,
              .refund = msg.refund,
              .type = msg.type,
              .money = msg.money,
              .key_id = msg.key_id,
              .operator_id = msg.operator_id,
              .started_ms =
                  std::chrono::duration_cast<std::chrono::milliseconds>(msg.started.time_since_epoch()).count()};
  std::lock_guard lk(mu_);
  auto entries = ReadLocked();
  // An order and its refund are separate entries under one number. With order A journaled, Put of
  // A's refund adds a second entry; putting that refund again replaces only the second.
  std::erase_if(entries, [&](const Entry& e) { return e.order_id == msg.order_id && e.refund == msg.refund; });
  entries.push_back(std::move(entry));
  return WriteLocked(entries);
}

Result<void> PendingOrderJournal::Remove(const std::string& order_id, bool refund) {
  std::lock_guard lk(mu_);
  auto entries = ReadLocked();
  auto before = entries.size();
  std::erase_if(entries, [&](const Entry& e) { return e.order_id == order_id && e.refund == refund; });
  // Nothing matched, so the file is not rewritten; removing the same entry twice succeeds both
  // times.
  if (entries.size() == before) return {};
  return WriteLocked(entries);
}

std::vector<OnlinePaymentMSG> PendingOrderJournal::Load() {
  std::vector<Entry> entries;
  {
    std::lock_guard lk(mu_);
    entries = ReadLocked();
  }
  std::vector<OnlinePaymentMSG> out;
  for (auto& e : entries) {
    auto key = core::LegacyDecryStr(e.terminal_key_cipher, app_secret_);
    if (!key) {
      log::Error("待查询支付订单的终端密钥无法解密", {log::F("订单", e.order_id)});
      // The entry is only left out of the result. Load never writes, so it stays in the file and
      // can be read by a later start.
      continue;
    }
    OnlinePaymentMSG m;
    m.order_id = std::move(e.order_id);
    m.terminal_sn = std::move(e.terminal_sn);
    m.terminal_key = std::move(*key);
    m.notice_msg = std::move(e.notice_msg);
    m.base_uri = std::move(e.base_uri);
    m.refund = e.refund;
    m.type = e.type;
    m.money = e.money;
    m.key_id = std::move(e.key_id);
    m.operator_id = std::move(e.operator_id);
    // A start time of 0 leaves started at its default, the epoch. The deadline and next_delay are
    // not journaled either, so the caller has to set them before following the order.
    if (e.started_ms > 0) m.started = app::SysTime(std::chrono::milliseconds(e.started_ms));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace spa::checkout
