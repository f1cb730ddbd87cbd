#pragma once

#include <compare>
#include <new>
#include <string>
#include <string_view>
#include <utility>

// The name a row holds a binding under.
namespace tessel::graph::languages::cypher::executor {

// Most names a row holds are those of its statement's name tables (the slot names its plan keeps for each
// MATCH), which live as long as the plan the rows are made by: a row borrows such a name, so copying, moving
// or dropping it copies no text. Any other name (one made while rows are made, or bound by code that has no
// table at hand) is the row's own copy. A borrowed name is only ever made from a text that outlives every row
// of the statement, and a copy of it stays borrowed: the copy belongs to a row of the same statement.
class RowName {
 public:
  RowName() noexcept : borrowed_() {}
  // A name of its own: `name` is copied.
  explicit RowName(std::string_view name) : owned_(name), is_owned_(true) {}
  // A name borrowed from a table that outlives every row of the statement.
  static RowName borrowed(std::string_view kept) noexcept {
    RowName name;
    name.borrowed_ = kept;
    return name;
  }

  RowName(const RowName& other) : is_owned_(other.is_owned_) {
    if (is_owned_) ::new (&owned_) std::string(other.owned_);
    else ::new (&borrowed_) std::string_view(other.borrowed_);
  }
  RowName(RowName&& other) noexcept : is_owned_(other.is_owned_) {
    if (is_owned_) ::new (&owned_) std::string(std::move(other.owned_));
    else ::new (&borrowed_) std::string_view(other.borrowed_);
  }
  RowName& operator=(const RowName& other) {
    if (this != &other) assign(RowName(other));
    return *this;
  }
  RowName& operator=(RowName&& other) noexcept {
    if (this != &other) assign(std::move(other));
    return *this;
  }
  ~RowName() {
    if (is_owned_) owned_.~basic_string();
  }

  std::string_view view() const noexcept { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  bool borrowed() const noexcept { return !is_owned_; }
  // The row's own copy of the text; none for a borrowed name.
  const std::string* owned_text() const noexcept { return is_owned_ ? &owned_ : nullptr; }

  // Names compare by their text, however they are held.
  friend bool operator==(const RowName& a, const RowName& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const RowName& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const RowName& a, const RowName& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  void assign(RowName&& other) noexcept {
    this->~RowName();
    ::new (this) RowName(std::move(other));
  }

  union {
    std::string owned_;
    std::string_view borrowed_;
  };
  bool is_owned_ = false;
};

}  // namespace tessel::graph::languages::cypher::executor
