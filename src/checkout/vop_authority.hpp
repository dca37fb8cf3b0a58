#pragma once
// The permissions a supervisor can grant on a terminal: the fixed table of permission codes
// with their display names, and the test of a user's permission text.
#include <span>
#include <string_view>

namespace spa::checkout {

struct Authority {
  std::string_view code;  // "cPVCheckOut"
  std::string_view name;  // "结帐"; empty for a few codes
};

// Every known permission, in the order of the shop's software.
std::span<const Authority> VopAuthorities();
// The permission with this code (case matters), or nullptr.
const Authority* FindAuthority(std::string_view code);

// A user's permission text (T_USER.F_POPEDOMVALUE in clear) lists the permission codes the
// user holds, separated by commas; blanks around a code are ignored. True when code is one.
bool HoldsPermission(std::string_view permission_text, std::string_view code);

}  // namespace spa::checkout
