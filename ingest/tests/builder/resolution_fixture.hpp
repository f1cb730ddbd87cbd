#pragma once

// Small builders of parse records for the resolution tests: only the fields the resolvers read are set.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "builder/call_edges/call_target.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::test_fixture {

// A function whose simple name is the last piece of its qualified name; `depth` > 0 marks it nested.
inline ParsedFunction fn(std::string qualified_name, std::string file, int depth = 0) {
  ParsedFunction f;
  f.name = std::string(call_edges::simple_part(qualified_name));
  f.qualified_name = std::move(qualified_name);
  f.file_path = std::move(file);
  if (depth != 0) f.extra.set_json("nesting_depth", std::int64_t{depth});
  return f;
}

inline ParsedFile file(std::string path, std::string language, std::vector<std::string> imports = {},
                       std::string module = {}) {
  ParsedFile f;
  f.path = std::move(path);
  f.language = std::move(language);
  f.imports = std::move(imports);
  f.module = std::move(module);
  return f;
}

inline TypeRelation relation(std::string type_name, std::string kind, std::optional<std::string> target = {},
                             std::vector<ParsedFunction> methods = {}) {
  TypeRelation r;
  r.type_name = std::move(type_name);
  r.kind = std::move(kind);
  r.target = std::move(target);
  r.methods = std::move(methods);
  return r;
}

}  // namespace vantrel::ingest::test_fixture
