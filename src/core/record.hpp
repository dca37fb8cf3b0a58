#pragma once
// Request and answer records declared once: each member's JSON key, kind and rules. The one
// declaration reads a request body, checks its rules, writes an answer and describes the
// record in the API reference.
//
//   const core::Record<RoomOperatingDTO>& RoomOperatingRecord() {
//     static const core::Record<RoomOperatingDTO> r("RoomOperatingDTO", {
//         core::Field<&RoomOperatingDTO::room_id>("roomId", core::kRequired, 50),
//         core::Field<&RoomOperatingDTO::operation_type>("operationType"), ...});
//     return r;
//   }
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/json_member.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"

namespace spa::core {

enum RecordRule : unsigned {
  kRequired = 1u,    // a text that must not be empty: "<key>不能为空"
  kDateTimeText = 2u,  // a text holding "2006-01-02 15:04:05" (for the reference)
  kDateText = 4u,      // a text holding "2006-01-02" (for the reference)
  kNullable = 8u,      // written as null when empty (for the reference)
};

// "json: cannot unmarshal <what> into field <key> of type <type>"
std::string KindMismatch(const Json& v, std::string_view key, std::string_view type);
// Characters (not bytes) of a UTF-8 text.
std::size_t CharCount(std::string_view s);

template <typename T>
struct Member {
  FieldDoc doc;
  // Reads a present, non-null value into the record; false with why set when it has another kind.
  bool (*read)(const Json& v, T& out, const std::string& key, std::string& why) = nullptr;
  Json (*write)(const T& in) = nullptr;
  // The member's text, for the rules; null for members that are not texts.
  const std::string* (*text)(const T& in) = nullptr;
};

namespace record_detail {

template <typename V>
struct Io;

template <>
struct Io<std::string> {
  static constexpr DocKind kKind = DocKind::kText;
  static bool Read(const Json& v, std::string& o, const std::string& key, std::string& why) {
    if (!v.is_string()) return why = KindMismatch(v, key, "string"), false;
    o = v.get<std::string>();
    return true;
  }
  static Json Write(const std::string& v) { return v; }
};

template <typename I>
  requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct Io<I> {
  static constexpr DocKind kKind = DocKind::kInt;
  static bool Read(const Json& v, I& o, const std::string& key, std::string& why) {
    const char* type = sizeof(I) > 4 ? "int64" : "int";
    if (!v.is_number_integer()) return why = KindMismatch(v, key, type), false;
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return why = KindMismatch(v, key, type), false;
    std::int64_t n = v.get<std::int64_t>();
    if (static_cast<std::int64_t>(static_cast<I>(n)) != n) return why = KindMismatch(v, key, type), false;
    o = static_cast<I>(n);
    return true;
  }
  static Json Write(I v) { return v; }
};

template <>
struct Io<double> {
  static constexpr DocKind kKind = DocKind::kNumber;
  static bool Read(const Json& v, double& o, const std::string& key, std::string& why) {
    if (!v.is_number()) return why = KindMismatch(v, key, "float64"), false;
    o = v.get<double>();
    return true;
  }
  static Json Write(double v) { return v; }
};

// 32-bit reals, as the shop's database keeps them: written as their shortest text (33.3).
template <>
struct Io<float> {
  static constexpr DocKind kKind = DocKind::kNumber;
  static bool Read(const Json& v, float& o, const std::string& key, std::string& why) {
    if (!v.is_number()) return why = KindMismatch(v, key, "float32"), false;
    o = v.get<float>();
    return true;
  }
  static Json Write(float v) { return FloatJson(v); }
};

template <>
struct Io<bool> {
  static constexpr DocKind kKind = DocKind::kBool;
  static bool Read(const Json& v, bool& o, const std::string& key, std::string& why) {
    if (!v.is_boolean()) return why = KindMismatch(v, key, "bool"), false;
    o = v.get<bool>();
    return true;
  }
  static Json Write(bool v) { return v; }
};

template <typename E>
struct Io<std::vector<E>> {
  static constexpr DocKind kKind = Io<E>::kKind == DocKind::kText ? DocKind::kTexts : DocKind::kInts;
  static bool Read(const Json& v, std::vector<E>& o, const std::string& key, std::string& why) {
    if (!v.is_array()) return why = KindMismatch(v, key, kKind == DocKind::kTexts ? "[]string" : "[]int"), false;
    std::vector<E> items;
    for (const auto& x : v) {
      E e{};
      if (!Io<E>::Read(x, e, key, why)) return false;
      items.push_back(std::move(e));
    }
    o = std::move(items);
    return true;
  }
  static Json Write(const std::vector<E>& v) {
    Json j = Json::array();
    for (const auto& e : v) j.push_back(Io<E>::Write(e));
    return j;
  }
};

template <typename M>
struct MemberOf;
template <typename C, typename V>
struct MemberOf<V C::*> {
  using Class = C;
  using Value = V;
};

template <typename V>
struct IsVector : std::false_type {};
template <typename E>
struct IsVector<std::vector<E>> : std::true_type {
  using Item = E;
};

}  // namespace record_detail

// The kind the reference shows for a member of type V.
template <typename V>
inline constexpr DocKind kKindOf = record_detail::Io<V>::kKind;

template <typename T>
class Record {
 public:
  // any_case: keys also match ignoring ASCII case, for senders that vary the case.
  Record(std::string name, std::vector<Member<T>> members, bool any_case = false)
      : members_(std::move(members)), any_case_(any_case) {
    doc_.name = std::move(name);
    for (const auto& m : members_) doc_.fields.push_back(m.doc);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Reads the declared members of obj into out. A missing or null member keeps out's value;
  // a member of another kind is refused with a message naming it (kInternal).
  Result<void> ReadInto(const Json& obj, T& out) const {
    if (!obj.is_object()) return Fail(Error::Internal("请检查参数"));
    std::string why;
    for (const auto& m : members_) {
      const Json* v = Find(obj, m.doc.key);
      if (v && !m.read(*v, out, m.doc.key, why)) return Fail(Error::Internal(why));
    }
    return {};
  }
  // A JSON object read into a fresh record.
  Result<T> Read(const Json& obj) const {
    T out{};
    if (auto r = ReadInto(obj, out); !r) return Fail(r.error());
    return out;
  }
  // A request body: a JSON object read into a fresh record; "请检查参数" when it is not one.
  Result<T> Parse(std::string_view body) const {
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded()) return Fail(Error::Internal("请检查参数"));
    return Read(j);
  }
  // The first broken rule, in declaration order: "<key>不能为空" or "<key>最多<n>个字符"
  // (kValidation). Only this record's own texts: a nested record's rules are checked by calling
  // its record's Check.
  Result<void> Check(const T& in) const {
    for (const auto& m : members_) {
      if (m.text) {
        const std::string* s = m.text(in);
        if (m.doc.required && s->empty()) return Fail(Error::Validation(m.doc.key + "不能为空"));
        if (m.doc.max_chars > 0 && CharCount(*s) > static_cast<std::size_t>(m.doc.max_chars))
          return Fail(Error::Validation(m.doc.key + "最多" + std::to_string(m.doc.max_chars) + "个字符"));
      }
    }
    return {};
  }
  Json Write(const T& in) const {
    Json j = Json::object();
    for (const auto& m : members_) j[m.doc.key] = m.write(in);
    return j;
  }
  Json Write(const std::vector<T>& in) const {
    Json j = Json::array();
    for (const auto& r : in) j.push_back(Write(r));
    return j;
  }
  const RecordDoc& Doc() const { return doc_; }

 private:
  const Json* Find(const Json& obj, const std::string& key) const {
    if (any_case_) return FindMember(obj, key);
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
  }
  std::vector<Member<T>> members_;
  bool any_case_;
  RecordDoc doc_;
};

// A member of a plain kind: text, integer, number (double or 32-bit float), bool, or a list of
// texts or integers.
// max_chars applies to texts.
template <auto M>
Member<typename record_detail::MemberOf<decltype(M)>::Class> Field(std::string key, unsigned rules = 0,
                                                                   int max_chars = 0) {
  using T = typename record_detail::MemberOf<decltype(M)>::Class;
  using V = typename record_detail::MemberOf<decltype(M)>::Value;
  using Io = record_detail::Io<V>;
  Member<T> m;
  m.doc.key = std::move(key);
  m.doc.kind = Io::kKind;
  if (rules & kDateTimeText) m.doc.kind = DocKind::kDateTime;
  if (rules & kDateText) m.doc.kind = DocKind::kDate;
  m.doc.required = rules & kRequired;
  m.doc.nullable = rules & kNullable;
  m.doc.max_chars = max_chars;
  m.read = [](const Json& v, T& out, const std::string& k, std::string& why) { return Io::Read(v, out.*M, k, why); };
  m.write = [](const T& in) { return Io::Write(in.*M); };
  if constexpr (std::is_same_v<V, std::string>) m.text = [](const T& in) { return &(in.*M); };
  return m;
}

// A member holding another declared record, or a list of them: Nested<&T::items, &ItemRecord>("items"),
// where ItemRecord() returns the item's Record.
template <auto M, auto R>
Member<typename record_detail::MemberOf<decltype(M)>::Class> Nested(std::string key) {
  using T = typename record_detail::MemberOf<decltype(M)>::Class;
  using V = typename record_detail::MemberOf<decltype(M)>::Value;
  Member<T> m;
  m.doc.key = std::move(key);
  m.doc.record = &R().Doc();
  if constexpr (record_detail::IsVector<V>::value) {
    m.doc.kind = DocKind::kRecords;
    m.read = [](const Json& v, T& out, const std::string& k, std::string& why) {
      if (!v.is_array()) return why = KindMismatch(v, k, "[]object"), false;
      V items;
      for (const auto& x : v) {
        typename record_detail::IsVector<V>::Item item{};
        if (!x.is_object()) return why = KindMismatch(x, k, "object"), false;
        if (auto r = R().ReadInto(x, item); !r) return why = r.error().message, false;
        items.push_back(std::move(item));
      }
      out.*M = std::move(items);
      return true;
    };
    m.write = [](const T& in) { return R().Write(in.*M); };
  } else {
    m.doc.kind = DocKind::kRecord;
    m.read = [](const Json& v, T& out, const std::string& k, std::string& why) {
      if (!v.is_object()) return why = KindMismatch(v, k, "object"), false;
      if (auto r = R().ReadInto(v, out.*M); !r) return why = r.error().message, false;
      return true;
    };
    m.write = [](const T& in) { return R().Write(in.*M); };
  }
  return m;
}

// A member read and written by the caller's own functions, for values with a form of their own
// (a date-time record, an enumeration written as text); kind says what the reference shows.
template <typename T>
Member<T> Custom(std::string key, DocKind kind,
                 bool (*read)(const Json& v, T& out, const std::string& key, std::string& why),
                 Json (*write)(const T& in), unsigned rules = 0) {
  Member<T> m;
  m.doc.key = std::move(key);
  m.doc.kind = kind;
  m.doc.required = rules & kRequired;
  m.doc.nullable = rules & kNullable;
  m.read = read;
  m.write = write;
  return m;
}

// An answer-only member: written by the caller's function, refused when a request sends it.
template <typename T>
Member<T> AnswerOnly(std::string key, DocKind kind, Json (*write)(const T&), unsigned rules = 0) {
  return Custom<T>(
      std::move(key), kind,
      [](const Json& v, T&, const std::string& k, std::string& why) {
        return why = KindMismatch(v, k, "answer"), false;
      },
      write, rules);
}

}  // namespace spa::core
