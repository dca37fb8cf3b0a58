#pragma once
// Temporary authorization: a supervisor allows, on a cashier's terminal, one operation the
// cashier may not do. The supervisor's name and password are checked by the login check
// (the caller's part); here the permission is checked and the grant logged in T_TEMPACCREDIT.
#include <string>
#include <string_view>

#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/user.hpp"

namespace spa::checkout {

// The request. password never leaves the login check: not logged, not stored.
struct TempAccreditValidDTO {
  std::string user_name;      // userName: the supervisor
  std::string password;       // password: the supervisor's
  std::string shop_id;        // shopId
  std::string pope_dom_name;  // popeDomName: the permission code asked for
  std::string form;           // form: the screen asking
  std::string user_id;        // userID: the cashier
  std::string summary;        // summary
};

// The JSON body (texts; missing or null members stay empty), or the validation error
// "请检查参数" for a body that is not an object of texts.
Result<TempAccreditValidDTO> ReadTempAccredit(std::string_view body);
// The request record's description, for the API reference.
const core::RecordDoc& TempAccreditDoc();

inline constexpr std::string_view kUnknownPermission = "不存在的权限";
inline constexpr std::string_view kPermissionNotHeld = "没有该权限";

// With the supervisor checked and permission_text the supervisor's permissions in clear:
// refuses an unknown code ("不存在的权限") or one the supervisor does not hold ("没有该权限");
// otherwise writes the log row with a new key, the shop clock's now and the permission's
// display name.
Result<void> AddTempAccreditLog(store::Db db, const TempAccreditValidDTO& request, const store::Auth& supervisor,
                                std::string_view permission_text);

}  // namespace spa::checkout
