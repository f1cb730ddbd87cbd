#include "parsers/shared/text_marks.hpp"

namespace vantrel::ingest {

bool TextMarks::any_within(std::uint32_t start, std::uint32_t end) {
  // Ranges asked in pre-order start where the last one started or later; a range that starts before the
  // searched part (or one asked out of order) is searched afresh.
  if (!searched_ || start < searched_from_ || next_mark_ < start) {
    searched_from_ = start;
    next_mark_ = first_mark_(text_, start);
    searched_ = true;
  }
  return next_mark_ < end;
}

}  // namespace vantrel::ingest
