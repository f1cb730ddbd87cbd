#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "parsers/mod/language_parser.hpp"
#include "parsers/mod/language_table.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest::testing_support {

// A stand-in language parser: it records one File record per file (path relative to the base, language,
// filename) and one function named after the file, and raises a fault for any file named "boom.*".
class RecordingParser final : public LanguageParser {
 public:
  explicit RecordingParser(const LanguageSpec& spec) : spec_(spec) {}

  std::string_view name() const override { return spec_.name; }
  std::span<const std::string_view> extensions() const override { return spec_.extensions; }

  ParseResult parse_file(const std::filesystem::path& path, const std::filesystem::path& base) const override {
    if (path.stem() == "boom") throw std::runtime_error("stand-in parser fault");
    ParseResult result;
    ParsedFile file;
    file.path = display_relative(path, base);
    file.filename = file_name_text(path);
    file.language = std::string(spec_.name);
    result.files.push_back(std::move(file));
    ParsedFunction function;
    function.qualified_name = result.files.back().path + "::f";
    function.file_path = result.files.back().path;
    result.functions.push_back(std::move(function));
    return result;
  }

  static std::unique_ptr<LanguageParser> make(std::string_view language) {
    const LanguageSpec* spec = language_spec(language);
    return spec == nullptr ? nullptr : std::make_unique<RecordingParser>(*spec);
  }

 private:
  const LanguageSpec& spec_;
};

}  // namespace vantrel::ingest::testing_support
