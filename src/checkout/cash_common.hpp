#pragma once
// Small pieces the payment, ticket and recharge services share: the shop's "now" as a stored
// date-time, an operation's refusal, the shop's member service and one transaction of work.
#include <chrono>
#include <string>
#include <string_view>

#include "app/clock.hpp"
#include "checkout/cash_assist.hpp"
#include "cloud/member.hpp"
#include "core/datetime.hpp"
#include "core/result.hpp"
#include "queue/queue_parameter.hpp"
#include "store/database.hpp"

namespace spa::checkout {

inline core::Datetime Now() {
  return app::DatetimeNow();
}

// A refusal whose text the terminal shows as it stands.
inline Error Refused(std::string_view text) { return Error::Validation(std::string(text)); }

// The chain's member service at the shop's address, called with the terminal's token.
inline cloud::DavoziService Member(const queue::ShopWorkerQueueParameterDTO& params, const std::string& token) {
  cloud::DavoziService s;
  s.url = params.online_member_service_uri;
  s.token = token;
  return s;
}

// Runs fn on a new transaction and commits it when fn succeeded.
template <typename F>
Result<void> InTx(store::Database& pool, F&& fn) {
  auto tx = store::Tx::Begin(pool);
  if (!tx) return Fail(tx.error());
  if (auto r = fn(store::Db(*tx)); !r) return r;
  return tx->Commit();
}

// The same with the assistant writing through the transaction while fn runs.
template <typename F>
Result<void> InTx(CashAssistService& assist, F&& fn) {
  auto tx = store::Tx::Begin(assist.Pool());
  if (!tx) return Fail(tx.error());
  assist.SetTx(&*tx);
  Result<void> r = fn(store::Db(*tx));
  if (r) r = tx->Commit();
  assist.SetTx(nullptr);
  return r;
}

}  // namespace spa::checkout
