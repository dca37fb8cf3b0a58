# Writes the schema files into one C++ source as raw strings, in file order.
set(body "// Generated from schema/sqlite; do not edit.\n#include <string_view>\n#include <vector>\nnamespace spa::store {\nconst std::vector<std::string_view>& EmbeddedSchemaScripts() {\n  static const std::vector<std::string_view> scripts = {\n")
foreach(f ${FILES})
  file(READ ${f} text)
  string(APPEND body "    R\"spa_schema(${text})spa_schema\",\n")
endforeach()
string(APPEND body "  };\n  return scripts;\n}\n}  // namespace spa::store\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
