#include "store/system_parameter.hpp"

#include <mutex>

#include "store/parameter_binding.hpp"

namespace spa::store {
namespace {

std::mutex g_mu;
SystemParameterDTO g_parameter;

}  // namespace

void BindSystemParameter(SystemParameterDTO& p, const std::vector<System>& rows) {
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
  BindSystemParameter(g_parameter, rows);
  return g_parameter;
}

SystemParameterDTO CurrentSystemParameter() {
  std::lock_guard lk(g_mu);
  return g_parameter;
}

Json ToJson(const SystemParameterDTO& p) {
  static const std::vector<std::string>& names = SystemParameterNames();
  Json j = Json::object();
  size_t i = 0;
#define SPA_FIELD(name, member, type) j[param::LowerFirst(names[i++])] = param::ValueJson(p.member);
  SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
  return j;
}

const std::vector<std::string>& SystemParameterNames() {
  static const std::vector<std::string> names = {
#define SPA_FIELD(name, member, type) #name,
      SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
  };
  return names;
}

}  // namespace spa::store
