/*
 * Classifies a document by its id alone. The last path segment is compared in lower case first, so
 * a well-known file name wins over the place where the file lies, and the directories decide only
 * afterwards.
 */
#include "docs/doc_kind.hpp"

#include <string>

#include "builder/shared/text_pieces.hpp"
#include "docs/doc_text.hpp"
#include "text/ascii_case.hpp"

namespace vantrel::ingest::docs {
namespace {

bool in_documentation_directory(std::string_view id) {
  // Only whole segments match, so "docs/intro" counts but "docs-old/intro" does not.
  for (const std::string_view segment : split_all(id, "/")) {
    if (tessel::text::ascii_iequals(segment, "doc") || tessel::text::ascii_iequals(segment, "docs")) return true;
  }
  return false;
}

}  // namespace

std::string_view doc_kind(std::string_view id) {
  const std::string name = tessel::text::ascii_lowered(last_path_segment(id));
  const std::string_view n = name;
  if (n.starts_with("readme")) return "readme";
  if (n.starts_with("changelog") || n.starts_with("whats-new") || n.starts_with("whatsnew") || n == "changes" ||
      n == "history") {
    return "changelog";
  }
  if (n.starts_with("contributing")) return "contributing";
  if (n.starts_with("license") || n.starts_with("licence") || n == "copying") return "license";
  if (n.find("code_of_conduct") != std::string_view::npos || n.find("code-of-conduct") != std::string_view::npos) {
    return "code_of_conduct";
  }
  if (n.starts_with("security")) return "security";
  // Tested before the directory rule, so "docs/adr/0001-storage" is an "adr" although it also lies
  // below a docs directory.
  if (n.starts_with("adr") || tessel::text::ascii_lowered(id).find("/adr") != std::string::npos) return "adr";
  if (in_documentation_directory(id)) return "guide";
  return "doc";
}

}  // namespace vantrel::ingest::docs
