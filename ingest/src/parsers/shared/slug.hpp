#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// The slug of the first `max_chars` characters of `text`: ASCII letters (lower-cased), digits and '_' kept, every
// run of other characters between two kept ones (punctuation, blanks, any non-ASCII character) written as one
// '-', such runs at either end dropped. Element and selector names use it to build stable qualified names; the
// result may be empty.
std::string slug_of(std::string_view text, std::size_t max_chars);

}  // namespace vantrel::ingest
