#pragma once
// The records payment lines carry in F_EXTENDINFO, read for pricing: the member (member
// card and member discount lines), the credit record with its member (credit lines), the
// promotion row (promotion lines) and the ticket type row (ticket lines).
//
// Keys match exactly or, failing that, ignoring case; unknown keys are ignored; null or a
// missing key leaves the field as it was. A text that is not a JSON object, or a field read
// here holding a value of the wrong kind, makes the record unreadable (nullopt), and the
// step that needs it skips the line.
#include <optional>
#include <string_view>

#include "checkout/calculation.hpp"

namespace spa::checkout {

std::optional<CalcMember> ReadClientInfo(std::string_view json);
// The member inside a credit record ("clientDTO"); a record without one gives a member
// without id.
std::optional<CalcMember> ReadCreditClientInfo(std::string_view json);
std::optional<store::Promotion> ReadPromotionInfo(std::string_view json);
std::optional<store::TicketType> ReadTicketTypeInfo(std::string_view json);

}  // namespace spa::checkout
