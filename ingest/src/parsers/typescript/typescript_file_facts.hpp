#pragma once

// The facts of a TypeScript or JavaScript file that come from its path alone: the path as stored, the module
// path, the file name, the test classification and the grammar that reads it.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "parsers/grammar.hpp"
#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest::typescript {

// File-name endings that mark a test file in both languages.
inline constexpr std::array<std::string_view, 10> TYPESCRIPT_TEST_SUFFIXES = {
    ".test.ts", ".spec.ts", ".test.tsx", ".spec.tsx", ".test.js",
    ".spec.js", ".test.jsx", ".spec.jsx", ".test.mjs", ".spec.mjs"};

// Path facts of `file` read under the build root `root`; only the texts are examined, never the file system.
// The module is "/"-separated, without the script extension and without a last "index".
FileFacts typescript_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

// The module an import specifier names, read from the file stored at `importer_path` (relative to the build
// root): a relative specifier joined to the importer's folder, written as a module path is (so that "./util",
// "./util.js" and "./util/index" name the module of util.ts or util/index.ts alike); any other specifier (a
// package) as written. None for a relative specifier of a file stored outside the root, or one that climbs
// above it.
std::optional<std::string> imported_module(std::string_view importer_path, std::string_view specifier);

// The grammar for a file handed to the parser named `language`: TSX for a "typescript" file whose extension is
// "tsx" in any ASCII case, TypeScript for any other "typescript" file, JavaScript (which reads JSX) otherwise.
Grammar typescript_grammar_for(std::string_view language, const std::filesystem::path& file);

}  // namespace vantrel::ingest::typescript
