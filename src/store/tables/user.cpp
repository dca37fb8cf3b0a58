#include "store/tables/user.hpp"

namespace spa::store {
namespace {

constexpr const char* kColumns =
    "F_USERNAME, F_PASSWORD, F_POPEDOMVALUE, F_USEFULSTATE, F_CHECKOUTREBATEMAX, F_ROLENAME, F_SHOPID";

Auth FromRow(const soci::row& r) {
  auto text = [&](std::size_t i) { return r.get_indicator(i) == soci::i_null ? std::string() : r.get<std::string>(i); };
  auto number = [&](std::size_t i) -> double {
    if (r.get_indicator(i) == soci::i_null) return 0;
    switch (r.get_properties(i).get_data_type()) {
      case soci::dt_double: return r.get<double>(i);
      case soci::dt_integer: return r.get<int>(i);
      case soci::dt_long_long: return static_cast<double>(r.get<long long>(i));
      case soci::dt_unsigned_long_long: return static_cast<double>(r.get<unsigned long long>(i));
      case soci::dt_string: return std::strtod(r.get<std::string>(i).c_str(), nullptr);
      default: return 0;
    }
  };
  Auth a;
  a.user_name = text(0);
  a.password = text(1);
  a.popedom_value = text(2);
  a.useful_state = static_cast<int>(number(3));
  a.max_rebate = static_cast<float>(number(4));
  a.role_name = text(5);
  a.shop_id = text(6);
  return a;
}

}  // namespace

Json ToJson(const Auth& a) {
  Json j;
  j["userName"] = a.user_name;
  j["password"] = a.password;
  j["popedomValue"] = a.popedom_value;
  j["usefulState"] = a.useful_state;
  j["maxRebate"] = core::FloatJson(a.max_rebate);
  j["roleName"] = a.role_name;
  j["shopId"] = a.shop_id;
  return j;
}

Result<Auth> FindUserByLogin(Database& db, const std::string& user_name, const std::string& enciphered_password) {
  auto s = db.Acquire();
  if (!s) return Fail(s.error());
  std::optional<Auth> found;
  auto r = Guard([&] {
    soci::rowset<soci::row> rows =
        ((*s)->prepare << std::string("SELECT ") + kColumns + " FROM T_USER WHERE F_USERNAME = :u AND F_PASSWORD = :p",
         soci::use(user_name), soci::use(enciphered_password));
    for (const auto& row : rows) {
      found = FromRow(row);
      break;
    }
  });
  if (!r) return Fail(r.error());
  if (!found) return Fail(Error::NotFound("record not found"));
  return *found;
}

Result<std::vector<Auth>> ListUsers(Database& db) {
  auto s = db.Acquire();
  if (!s) return Fail(s.error());
  std::vector<Auth> out;
  auto r = Guard([&] {
    soci::rowset<soci::row> rows = ((*s)->prepare << std::string("SELECT ") + kColumns + " FROM T_USER ORDER BY F_USERNAME");
    for (const auto& row : rows) out.push_back(FromRow(row));
  });
  if (!r) return Fail(r.error());
  return out;
}

Result<void> InsertUser(Database& db, const Auth& a) {
  auto s = db.Acquire();
  if (!s) return Fail(s.error());
  double rebate = a.max_rebate;
  return Guard([&] {
    **s << std::string("INSERT INTO T_USER (") + kColumns + ") VALUES (:a, :b, :c, :d, :e, :f, :g)", soci::use(a.user_name),
        soci::use(a.password), soci::use(a.popedom_value), soci::use(a.useful_state), soci::use(rebate),
        soci::use(a.role_name), soci::use(a.shop_id);
  });
}

}  // namespace spa::store
