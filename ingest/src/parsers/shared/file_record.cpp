/*
 * Builds the records and message texts that parsers share: a file's base record is filled from its
 * path facts and text, and a skipped file's result wraps such a record with a reason.
 */
#include "parsers/shared/file_record.hpp"

#include <utility>

#include "parsers/shared/source_file.hpp"

namespace vantrel::ingest {

ParsedFile file_record(FileFacts facts, std::string language, std::string_view text) {
  ParsedFile file;
  file.path = std::move(facts.path);
  file.filename = std::move(facts.filename);
  file.module = std::move(facts.module);
  file.language = std::move(language);
  file.loc = line_count(text);
  file.is_test = facts.is_test;
  return file;
}

// The reason is set before the record is moved into the result, whose other lists stay empty.
ParseResult skipped_file(ParsedFile file, std::string reason) {
  file.skip_reason = std::move(reason);
  ParseResult result;
  result.files.push_back(std::move(file));
  return result;
}

// The bound is the deepest level still recorded, so the text says "deeper than".
std::string nesting_truncation(std::uint32_t bound, std::uint32_t first_line) {
  return "definitions nested deeper than " + std::to_string(bound) + " levels were not recorded (first at line " +
         std::to_string(first_line) + ")";
}

}  // namespace vantrel::ingest
