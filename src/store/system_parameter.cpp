/*
 * Binds parameter rows onto one mutex-guarded record, hands out copies of it and maps such a copy
 * to JSON. The field list is expanded three times here, for the row lookup, the JSON members and
 * the names, so the three stay in step. Callers work on their copies without the lock.
 */
#include "store/system_parameter.hpp"

#include <mutex>

#include "core/record.hpp"
#include "store/parameter_binding.hpp"

namespace spa::store {
namespace {

std::mutex g_mu;
SystemParameterDTO g_parameter;

}  // namespace

void BindSystemParameter(SystemParameterDTO& p, const std::vector<System>& rows) {
  // The map points into rows, so it is good only while rows lives. Only the first row of a key
  // counts: SkipNum "x" followed by SkipNum "5" leaves skip_num as it was.
  auto first = param::FirstByName(rows, &System::id);
  auto find = [&](std::string_view name) -> const System* {
    auto it = first.find(param::Upper(name));
    return it == first.end() ? nullptr : it->second;
  };
#define SPA_FIELD(name, member, type) \
  if (const System* row = find(#name)) param::Bind(p.member, row->value);
  SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
}

SystemParameterDTO InitSystemParameter(const std::vector<System>& rows) {
  std::lock_guard lk(g_mu);
  // Binds onto the existing record, so a field whose row has gone since the last call keeps its
  // earlier value.
  BindSystemParameter(g_parameter, rows);
  return g_parameter;
}

SystemParameterDTO CurrentSystemParameter() {
  std::lock_guard lk(g_mu);
  return g_parameter;
}

namespace {

// A field of the record, written as its kind's JSON value (floats as their shortest text).
template <auto M, typename V>
core::Member<SystemParameterDTO> ParameterMember(std::string key) {
  return core::Custom<SystemParameterDTO>(
      std::move(key), core::kKindOf<V>,
      [](const Json& v, SystemParameterDTO& out, const std::string& k, std::string& why) {
        if constexpr (std::is_same_v<V, bool>) {
          if (!v.is_boolean()) return why = core::KindMismatch(v, k, "bool"), false;
        } else if constexpr (std::is_same_v<V, int>) {
          // A number written as 1.0 is refused here, while a float field also takes an integer
          // such as 3.
          if (!v.is_number_integer()) return why = core::KindMismatch(v, k, "int"), false;
        } else if constexpr (std::is_same_v<V, float>) {
          if (!v.is_number()) return why = core::KindMismatch(v, k, "float32"), false;
        } else {
          if (!v.is_string()) return why = core::KindMismatch(v, k, "string"), false;
        }
        out.*M = v.get<V>();
        return true;
      },
      [](const SystemParameterDTO& in) { return param::ValueJson(in.*M); });
}

const core::Record<SystemParameterDTO>& SystemParameterRecord() {
  static const core::Record<SystemParameterDTO> r = [] {
    const std::vector<std::string>& names = SystemParameterNames();
    std::vector<core::Member<SystemParameterDTO>> members;
    // Walks names in step with the expansion below; both come from the same list, so names[i]
    // belongs to the member being pushed.
    size_t i = 0;
#define SPA_FIELD(name, member, type) \
  members.push_back(ParameterMember<&SystemParameterDTO::member, type>(param::LowerFirst(names[i++])));
    SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
    return core::Record<SystemParameterDTO>("SystemParameterDTO", std::move(members));
  }();
  return r;
}

}  // namespace

Json ToJson(const SystemParameterDTO& p) { return SystemParameterRecord().Write(p); }
const core::RecordDoc& SystemParameterDoc() { return SystemParameterRecord().Doc(); }

const std::vector<std::string>& SystemParameterNames() {
  static const std::vector<std::string> names = {
#define SPA_FIELD(name, member, type) #name,
      SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
  };
  return names;
}

}  // namespace spa::store
