/*
 * Builds the API description as one JSON document from the router's routes. OpenApiDocument walks
 * the routes once and writes an operation for each under its path template and method, while a
 * Schemas object collects the records that requests and answers refer to. The collected schemas
 * are read out only after the loop, since each reference may add more. JSON answers are described
 * as the shared envelope schema combined with what is particular to the route, and guarded groups
 * get the token check's answer as well.
 */
#include "http/openapi.hpp"

#include <cctype>
#include <map>
#include <set>

#include "core/json.hpp"
#include "http/envelope.hpp"

namespace spa::http {
namespace {

using core::DocKind;
using core::FieldDoc;
using core::RecordDoc;

// A record's name as a schema name may be written: a query's "T_GOODS g" reads "T_GOODS", and
// any other character outside [A-Za-z0-9._-] becomes "_".
std::string SchemaName(std::string_view name) {
  if (auto space = name.find(' '); space != std::string_view::npos) name = name.substr(0, space);
  std::string out;
  for (char ch : name) {
    bool ok = std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_';
    out += ok ? ch : '_';
  }
  // An empty name, or one that starts with a space and so is cut to nothing, still needs a usable
  // schema name.
  return out.empty() ? "Record" : out;
}

// The records the document names, each under one schema name.
class Schemas {
 public:
  // Asking for a reference is what puts the record into the document: the first call describes it,
  // later ones only repeat its name.
  Json Ref(const RecordDoc& r) {
    return Json{{"$ref", "#/components/schemas/" + Name(r)}};
  }
  Json All() const { return all_; }

 private:
  std::string Name(const RecordDoc& r) {
    // Records are told apart by address, not by name, so a declaration has to be one lasting
    // object; a copy would be described again under a numbered name.
    if (auto it = names_.find(&r); it != names_.end()) return it->second;
    // Two different records of one name: the later ones get a number.
    std::string base = SchemaName(r.name);
    std::string name = base;
    // With "Goods" taken, the next different record of that name becomes "Goods2" and the one
    // after it "Goods3".
    for (int n = 2; taken_.contains(name); ++n) name = base + std::to_string(n);
    taken_.insert(name);
    // Entered before the fields are visited: a record that contains itself, directly or through
    // another, then finds its name above and gets a plain reference. Set any later, the recursion
    // through Field, Kind and Ref would not end.
    names_[&r] = name;
    Json props = Json::object();
    Json required = Json::array();
    for (const FieldDoc& f : r.fields) {
      props[f.key] = Field(f);
      if (f.required) required.push_back(f.key);
    }
    Json s{{"type", "object"}, {"properties", props}};
    if (!required.empty()) s["required"] = required;
    all_[name] = std::move(s);
    return name;
  }

  Json Field(const FieldDoc& f) {
    Json s = Kind(f.kind, f.record);
    // The schema's required list only asks that the key be present, so that a required text may
    // not be empty has to be said separately.
    if (f.kind == DocKind::kText && f.required) s["minLength"] = 1;
    if (f.max_chars > 0) s["maxLength"] = f.max_chars;
    return f.nullable ? OrNull(std::move(s)) : s;
  }

 public:
  // Widens a schema to accept null too. {"type": "string"} becomes {"type": ["string", "null"]},
  // while a schema without a single type name, such as a $ref, is wrapped in anyOf next to a null
  // alternative.
  static Json OrNull(Json s) {
    if (s.empty()) return s;  // any value already
    if (s.contains("type") && s["type"].is_string()) {
      s["type"] = Json::array({s["type"], "null"});
      return s;
    }
    return Json{{"anyOf", Json::array({std::move(s), Json{{"type", "null"}}})}};
  }
  // Describes a value by its kind alone; record matters just for kRecord and kRecords, and when it
  // is null the shape is given as an open object. A record passed here is added to the collected
  // schemas by way of Ref.
  Json Kind(DocKind kind, const RecordDoc* record) {
    auto text = [](const char* example, const char* form) {
      return Json{{"type", "string"}, {"description", form}, {"examples", Json::array({example})}};
    };
    switch (kind) {
      case DocKind::kText: return Json{{"type", "string"}};
      case DocKind::kInt: return Json{{"type", "integer"}};
      case DocKind::kNumber: return Json{{"type", "number"}};
      case DocKind::kBool: return Json{{"type", "boolean"}};
      case DocKind::kDateTime: return text("2019-05-01 13:45:00", "yyyy-MM-dd HH:mm:ss");
      case DocKind::kLocalDateTime: return text("2019-05-01T13:45:00", "yyyy-MM-ddTHH:mm:ss");
      case DocKind::kRfc3339:
        return Json{{"type", "string"}, {"format", "date-time"}, {"examples", Json::array({"2019-05-01T13:45:00Z"})}};
      case DocKind::kDate: return text("2019-05-01", "yyyy-MM-dd");
      case DocKind::kTimeOfDay: return text("08:30:00", "HH:mm:ss");
      case DocKind::kTexts: return Json{{"type", "array"}, {"items", {{"type", "string"}}}};
      case DocKind::kInts: return Json{{"type", "array"}, {"items", {{"type", "integer"}}}};
      case DocKind::kRecord:
        if (record) return Ref(*record);
        return Json{{"type", "object"}};
      case DocKind::kRecords:
        if (record) return Json{{"type", "array"}, {"items", Ref(*record)}};
        return Json{{"type", "array"}, {"items", {{"type", "object"}}}};
      case DocKind::kObject: return Json{{"type", "object"}};
      // An empty schema accepts any value, and OrNull relies on this form to leave it unchanged.
      case DocKind::kAny: return Json::object();
    }
    // Each case above returns, so this serves a DocKind value that has no case and describes it as
    // any value.
    return Json::object();
  }

 private:
  std::map<const RecordDoc*, std::string> names_;
  std::set<std::string> taken_;
  Json all_ = Json::object();
};

// "/api/v1/room/state/:shopid" -> "/api/v1/room/state/{shopid}", with the parameter names.
std::string PathTemplate(const Route& r, std::vector<std::string>& params) {
  std::string out;
  for (const auto& seg : r.segments) {
    out += '/';
    if (!seg.empty() && seg[0] == ':') {
      params.push_back(seg.substr(1));
      out += '{' + seg.substr(1) + '}';
    } else {
      out += seg;
    }
  }
  // The root path splits into no segments, so its template has to be put back as "/".
  return out.empty() ? "/" : out;
}

// The group's prefix without its leading slash, so "/api/v1" gives the tag "api/v1"; routes of a
// group with no prefix are listed under "pages".
std::string Tag(const Route& r) {
  const std::string& prefix = r.group->prefix();
  return prefix.empty() ? "pages" : prefix.substr(1);
}

Json EnvelopeSchema() {
  std::string messages;
  // The list of codes in the description is built from kEnvelopeCodes, so a code added there
  // appears in the document by itself.
  for (int code : kEnvelopeCodes) {
    if (!messages.empty()) messages += ", ";
    messages += std::to_string(code) + " \"" + std::string(GetMsg(code)) + "\"";
  }
  return Json{
      {"type", "object"},
      {"description",
       "Every JSON answer. code is the answer's HTTP status (200 success, 500 refused or failed, with the "
       "text to show as data), except the token check's answers (HTTP 401), which carry the check's own "
       "code. msg is the message of the application code the handler answered with; the table: " +
           messages + "."},
      {"required", Json::array({"code", "data", "msg"})},
      {"properties", {{"code", {{"type", "integer"}}}, {"data", Json::object()}, {"msg", {{"type", "string"}}}}},
  };
}

// The envelope with its code fixed and its data described.
Json EnvelopeWith(Json code, Json data) {
  Json props = Json::object();
  props["code"] = std::move(code);
  // A null data argument means that nothing is said about data, which differs from passing
  // {"type": "null"}, which says that data is null.
  if (!data.is_null()) props["data"] = std::move(data);
  // allOf requires both parts to hold, so the second narrows the envelope's general integer code
  // to the given value or values.
  return Json{{"allOf", Json::array({Json{{"$ref", "#/components/schemas/Envelope"}},
                                     Json{{"type", "object"}, {"properties", std::move(props)}}})}};
}

Json Data(Schemas& schemas, const AnswerDoc& a) {
  Json s = schemas.Kind(a.kind, a.record);
  return a.nullable ? Schemas::OrNull(std::move(s)) : s;
}

Json JsonContent(Json schema) { return Json{{"application/json", {{"schema", std::move(schema)}}}}; }

}  // namespace

std::string OpenApiDocument(const Router& router) {
  Schemas schemas;
  Json paths = Json::object();
  std::set<std::string> operation_ids;
  for (const Route& r : router.Routes()) {
    std::vector<std::string> names;
    std::string path = PathTemplate(r, names);
    std::string method = r.method;
    // OpenAPI spells the method keys of a path in lower case.
    for (auto& ch : method) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const RouteDoc& d = r.doc;

    Json op = Json::object();
    // The operation label is the handler's name in the log and error reports; a label shared by
    // two routes gets the path after it so operation ids stay unique.
    std::string id = d.label.empty() ? method + path : d.label;
    // A second GET route on /a/{id} with the label "List" gets the id "List get/a/{id}".
    if (operation_ids.contains(id)) id += " " + method + path;
    operation_ids.insert(id);
    op["operationId"] = id;
    if (!d.label.empty()) op["x-label"] = d.label;
    op["summary"] = d.summary.empty() ? (d.label.empty() ? r.method + " " + r.pattern : d.label) : d.summary;
    op["tags"] = Json::array({Tag(r)});
    Json params = Json::array();
    for (const auto& n : names)
      params.push_back(Json{{"name", n}, {"in", "path"}, {"required", true}, {"schema", {{"type", "string"}}}});
    // Query parameters are listed as optional text, because the route documentation names them
    // without a type.
    for (const auto& q : d.query)
      params.push_back(Json{{"name", q}, {"in", "query"}, {"required", false}, {"schema", {{"type", "string"}}}});
    if (!params.empty()) op["parameters"] = params;
    // A record takes precedence over request_kind, and a kind of kAny without a record leaves the
    // body undocumented.
    if (d.request) {
      op["requestBody"] = Json{{"required", true}, {"content", JsonContent(schemas.Ref(*d.request))}};
    } else if (d.request_kind != DocKind::kAny) {
      op["requestBody"] = Json{{"required", true}, {"content", JsonContent(schemas.Kind(d.request_kind, nullptr))}};
    }
    // An empty list states that the operation needs no token.
    op["security"] = r.group->Guarded() ? Json::array({Json{{"token", Json::array()}}}) : Json::array();

    Json responses = Json::object();
    // A route with a media type answers its text directly, not in the envelope, so it gets neither
    // the envelope schema nor the 500 entry.
    if (!d.media.empty()) {
      responses["200"] = Json{{"description", "The page or text."},
                              {"content", {{d.media, {{"schema", {{"type", "string"}}}}}}}};
    } else {
      responses["200"] =
          Json{{"description", "Success."},
               {"content", JsonContent(EnvelopeWith(Json{{"const", 200}}, Data(schemas, d.answer)))}};
      responses["500"] = Json{{"description", "Refused or failed: the text to show as data."},
                              {"content", JsonContent(EnvelopeWith(Json{{"const", 500}}, Json()))}};
    }
    if (r.group->Guarded()) {
      Json codes = Json::array({kInvalidParams, kErrorAuthCheckTokenFail, kErrorAuthCheckTokenTimeout});
      responses["401"] = Json{{"description", "No token (code 400), a token that does not check (20001) or an expired one (20002)."},
                              {"content", JsonContent(EnvelopeWith(Json{{"enum", codes}}, Json{{"type", "null"}}))}};
    }
    op["responses"] = responses;
    // Routes that share a path but differ in method are gathered under one path entry.
    paths[path][method] = op;
  }
  Json components_schemas = schemas.All();
  components_schemas["Envelope"] = EnvelopeSchema();
  Json doc{
      {"openapi", "3.1.0"},
      {"info",
       {{"title", "spa-server"},
        {"version", std::string(kClientVersion)},
        {"description",
         "The shop server's HTTP API. Routes under /api/v1 need the token that GET /auth answers, in the "
         "Authorization header."}}},
      {"paths", paths},
      {"components",
       {{"schemas", components_schemas},
        {"securitySchemes", {{"token", {{"type", "apiKey"}, {"in", "header"}, {"name", "Authorization"}}}}}}},
  };
  return doc.dump(2);
}

}  // namespace spa::http
