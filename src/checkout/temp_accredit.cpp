#include "checkout/temp_accredit.hpp"

#include "app/clock.hpp"
#include "checkout/vop_authority.hpp"
#include "core/datetime.hpp"
#include "core/json.hpp"
#include "store/auto_id.hpp"
#include "store/tables/supplement.hpp"

namespace spa::checkout {

Result<TempAccreditValidDTO> ReadTempAccredit(std::string_view body) {
  auto j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Validation("请检查参数"));
  TempAccreditValidDTO r;
  const std::pair<const char*, std::string*> fields[] = {
      {"userName", &r.user_name}, {"password", &r.password}, {"shopId", &r.shop_id},
      {"popeDomName", &r.pope_dom_name}, {"form", &r.form}, {"userID", &r.user_id},
      {"summary", &r.summary},
  };
  for (const auto& [key, out] : fields) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string()) return Fail(Error::Validation("请检查参数"));
    *out = it->get<std::string>();
  }
  return r;
}

Result<void> AddTempAccreditLog(store::Db db, const TempAccreditValidDTO& request, const store::Auth& supervisor,
                                std::string_view permission_text) {
  const Authority* authority = FindAuthority(request.pope_dom_name);
  if (!authority) return Fail(Error::Validation(std::string(kUnknownPermission)));
  if (!HoldsPermission(permission_text, authority->code))
    return Fail(Error::Validation(std::string(kPermissionNotHeld)));

  auto id = store::GetNewStringIDByShop(db, store::kTempAccreditCounter, request.shop_id, 1);
  if (!id) return Fail(id.error());
  store::TempAccredit row;
  row.id = *id;
  row.date_time = core::Datetime(core::WallTime(app::ShopNow()));
  row.shop_id = request.shop_id;
  row.user_id = request.user_id;
  row.user_name = supervisor.user_name;
  row.pope_dom_name = std::string(authority->name);
  row.form = request.form;
  row.summary = request.summary;
  return store::AddTempAccreditLog(db, row);
}

}  // namespace spa::checkout
