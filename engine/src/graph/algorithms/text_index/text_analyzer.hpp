#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The one analyzer of the BM25 text indexes: documents and queries are split into the same terms, so that a
// query term matches exactly the document terms it should. A term is a maximal run of alphanumeric
// characters (ASCII letters and digits, the Unicode Alphabetic property, the numeric categories Nd, Nl and
// No), lower-cased character by character with the full Unicode mapping and no context rules. No stop words,
// no stemming, no length limits, no accent folding, no normalisation.
namespace tessel::graph::algorithms::text_index {

// One term: a view into the analysed text when lower-casing changes nothing, else its lower-cased copy.
class Term {
 public:
  explicit Term(std::string_view view) : text_(view) {}
  explicit Term(std::string owned) : text_(std::move(owned)) {}
  std::string_view view() const {
    if (const auto* v = std::get_if<std::string_view>(&text_)) return *v;
    return std::get<std::string>(text_);
  }
  bool borrowed() const { return std::holds_alternative<std::string_view>(text_); }

 private:
  std::variant<std::string_view, std::string> text_;
};

// Walks a borrowed text once; the text must outlive the analyzer and every borrowed term it hands out.
// Invalid UTF-8 sequences separate terms.
class TextAnalyzer {
 public:
  explicit TextAnalyzer(std::string_view text) : text_(text) {}
  std::optional<Term> next();

 private:
  std::string_view text_;
  std::size_t cursor_ = 0;
};

// Whether the scalar value is a term character.
bool is_term_character(char32_t c) noexcept;

}  // namespace tessel::graph::algorithms::text_index
