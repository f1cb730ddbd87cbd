#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Kept with the scans, in the column store's namespace, so that readers of cells name it without the store's
// headers.
namespace tessel::graph::storage::column_store {

// A cell read as text: text borrowed from a column or a mapping, text decoded into an owned string, a
// cell that holds a value of another kind, or no value at all.
class StrView {
 public:
  enum class State : std::uint8_t { absent, not_string, borrowed, owned };

  static StrView absent() { return StrView(State::absent); }
  static StrView not_string() { return StrView(State::not_string); }
  static StrView borrowed(std::string_view text) {
    StrView view(State::borrowed);
    view.borrowed_ = text;
    return view;
  }
  static StrView owned(std::string text) {
    StrView view(State::owned);
    view.owned_ = std::move(text);
    return view;
  }

  State state() const { return state_; }
  bool is_text() const { return state_ == State::borrowed || state_ == State::owned; }
  // The text of a borrowed or owned view; empty otherwise.
  std::string_view text() const { return state_ == State::owned ? std::string_view(owned_) : borrowed_; }

 private:
  explicit StrView(State state) : state_(state) {}

  State state_;
  std::string_view borrowed_;
  std::string owned_;
};

}  // namespace tessel::graph::storage::column_store
