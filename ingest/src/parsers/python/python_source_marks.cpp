/*
 * Gathers the byte offsets of the marks once, in ascending order, so that asking about a range
 * takes a binary search and not another scan of the text.
 */
#include "parsers/python/python_source_marks.hpp"

#include <algorithm>

namespace vantrel::ingest::python {

SourceMarks::SourceMarks(std::string_view source, bool with_comments) {
  for (std::size_t at = source.find("import"); at != std::string_view::npos; at = source.find("import", at + 1)) {
    offsets_.push_back(static_cast<std::uint32_t>(at));
  }
  if (with_comments) {
    for (std::size_t at = source.find('#'); at != std::string_view::npos; at = source.find('#', at + 1)) {
      offsets_.push_back(static_cast<std::uint32_t>(at));
    }
    // Each scan appends ascending offsets, but the second starts again from the front; lower_bound
    // in any_within needs one sorted list.
    std::sort(offsets_.begin(), offsets_.end());
  }
}

bool SourceMarks::any_within(std::uint32_t start, std::uint32_t end) const {
  const auto first = std::lower_bound(offsets_.begin(), offsets_.end(), start);
  return first != offsets_.end() && *first < end;
}

}  // namespace vantrel::ingest::python
