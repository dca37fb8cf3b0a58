#pragma once
// What the API reference says of a record: its JSON keys with their kinds and rules. Request
// records (core/record.hpp), store tables and answer records each give their description from
// the same declaration that reads or writes them, so the reference cannot drift from the code.
#include <string>
#include <vector>

namespace spa::core {

enum class DocKind {
  kText,
  kInt,
  kNumber,
  kBool,
  kDateTime,       // "2019-05-01 13:45:00"
  kLocalDateTime,  // "2019-05-01T13:45:00"
  kRfc3339,        // "2019-05-01T13:45:00Z"
  kDate,           // "2019-05-01"
  kTimeOfDay,      // "08:30:00"
  kTexts,     // a list of texts
  kInts,      // a list of integers
  kRecord,    // one record (FieldDoc::record)
  kRecords,   // a list of records (FieldDoc::record)
  kObject,    // an object whose keys vary
  kAny,       // any JSON value
};

struct RecordDoc;

struct FieldDoc {
  std::string key;
  DocKind kind = DocKind::kAny;
  const RecordDoc* record = nullptr;  // for kRecord and kRecords
  bool required = false;              // must be present and not empty
  int max_chars = 0;                  // at most this many characters; 0: no limit
  bool nullable = false;              // null is a value the member may have
};

struct RecordDoc {
  std::string name;  // the schema's name in the reference
  std::vector<FieldDoc> fields;
};

}  // namespace spa::core
