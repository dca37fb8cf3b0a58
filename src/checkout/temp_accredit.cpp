#include "checkout/temp_accredit.hpp"

#include "app/clock.hpp"
#include "checkout/vop_authority.hpp"
#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "store/auto_id.hpp"
#include "store/tables/supplement.hpp"

namespace spa::checkout {

namespace {

const core::Record<TempAccreditValidDTO>& TempAccreditRecord() {
  static const core::Record<TempAccreditValidDTO> r(
      "TempAccreditValidDTO", {
                                  core::Field<&TempAccreditValidDTO::user_name>("userName"),
                                  core::Field<&TempAccreditValidDTO::password>("password"),
                                  core::Field<&TempAccreditValidDTO::shop_id>("shopId"),
                                  core::Field<&TempAccreditValidDTO::pope_dom_name>("popeDomName"),
                                  core::Field<&TempAccreditValidDTO::form>("form"),
                                  core::Field<&TempAccreditValidDTO::user_id>("userID"),
                                  core::Field<&TempAccreditValidDTO::summary>("summary"),
                              });
  return r;
}

}  // namespace

const core::RecordDoc& TempAccreditDoc() { return TempAccreditRecord().Doc(); }

Result<TempAccreditValidDTO> ReadTempAccredit(std::string_view body) {
  auto r = TempAccreditRecord().Parse(body);
  if (!r) return Fail(Error::Validation("请检查参数"));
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
