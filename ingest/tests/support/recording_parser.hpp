#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "parsers/mod/language_parser.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest::testing_support {

// A stand-in language parser: it records one File record per file (path relative to the base, language,
// filename, line count) and one function named after the file, and raises a fault for any file named "boom.*".
// Like the real parsers, it records only the file, with its skip reason, for generated or minified text.
class RecordingParser final : public LanguageParser {
 public:
  explicit RecordingParser(const LanguageEntry& entry) : entry_(entry) {}

  std::string_view name() const override { return entry_.name; }
  std::span<const std::string_view> extensions() const override { return entry_.extensions; }

  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view content) const override {
    if (path.stem() == "boom") throw std::runtime_error("stand-in parser fault");
    ParseResult result;
    ParsedFile file;
    file.path = display_relative(path, base);
    file.filename = file_name_text(path);
    file.language = std::string(entry_.name);
    file.loc = static_cast<std::uint32_t>(std::count(content.begin(), content.end(), '\n'));
    file.skip_reason = content_skip_reason(content);
    const bool skipped = file.skip_reason.has_value();
    result.files.push_back(std::move(file));
    if (skipped) return result;
    ParsedFunction function;
    function.qualified_name = result.files.back().path + "::f";
    function.file_path = result.files.back().path;
    result.functions.push_back(std::move(function));
    return result;
  }

  static std::unique_ptr<LanguageParser> make(std::string_view language) {
    const LanguageEntry* entry = language_entry(language);
    return entry == nullptr ? nullptr : std::make_unique<RecordingParser>(*entry);
  }

 private:
  const LanguageEntry& entry_;
};

}  // namespace vantrel::ingest::testing_support
