#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The name a row holds a binding under.
namespace tessel::graph::languages::cypher::executor {

// Most names a row holds are those of its statement's name tables (the slot names its plan keeps for each
// MATCH), which live as long as the plan the rows are made by: a row borrows such a name, so copying, moving
// or dropping it copies no text. Any other name (one made while rows are made, or bound by code that has no
// table at hand) is the row's own copy: a short one lives inside the name, a longer one on the heap. A
// borrowed name is only ever made from a text that outlives every row of the statement, and a copy of it
// stays borrowed: the copy belongs to a row of the same statement.
//
// A name is as large as a std::string (32 bytes), so a row's entries are no larger for the names it borrows.
class RowName {
 public:
  // The longest copied name held inside the name itself.
  static constexpr std::size_t kInlineCapacity = 24;

  RowName() noexcept : kind_(Kind::Inline), inline_size_(0) {}
  // A name of its own: `name` is copied.
  explicit RowName(std::string_view name) { hold_copy(name); }
  // A name borrowed from a table that outlives every row of the statement.
  static RowName borrowed(std::string_view kept) noexcept {
    RowName name;
    name.kind_ = Kind::Borrowed;
    name.text_.outside = {kept.data(), kept.size()};
    return name;
  }

  RowName(const RowName& other) {
    if (other.kind_ == Kind::Heap) hold_copy(other.view());
    else take_bits(other);
  }
  RowName(RowName&& other) noexcept {
    take_bits(other);
    other.kind_ = Kind::Inline;
    other.inline_size_ = 0;
  }
  RowName& operator=(const RowName& other) {
    if (this != &other) *this = RowName(other);
    return *this;
  }
  RowName& operator=(RowName&& other) noexcept {
    if (this != &other) {
      release();
      take_bits(other);
      other.kind_ = Kind::Inline;
      other.inline_size_ = 0;
    }
    return *this;
  }
  ~RowName() { release(); }

  std::string_view view() const noexcept {
    return kind_ == Kind::Inline ? std::string_view(text_.inline_chars, inline_size_)
                                 : std::string_view(text_.outside.chars, text_.outside.size);
  }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  bool borrowed() const noexcept { return kind_ == Kind::Borrowed; }
  // The bytes of the heap block the name owns: none for a borrowed or an inline name.
  std::size_t heap_bytes() const noexcept { return kind_ == Kind::Heap ? text_.outside.size : 0; }

  // Names compare by their text, however they are held.
  friend bool operator==(const RowName& a, const RowName& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const RowName& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const RowName& a, const RowName& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  enum class Kind : std::uint8_t { Inline, Borrowed, Heap };

  struct Outside {
    const char* chars;
    std::size_t size;
  };

  // Copies `name` into a name that holds no text yet.
  void hold_copy(std::string_view name) {
    if (name.size() <= kInlineCapacity) {
      kind_ = Kind::Inline;
      inline_size_ = static_cast<std::uint8_t>(name.size());
      if (!name.empty()) std::memcpy(text_.inline_chars, name.data(), name.size());
    } else {
      kind_ = Kind::Heap;
      char* chars = new char[name.size()];
      std::memcpy(chars, name.data(), name.size());
      text_.outside = {chars, name.size()};
    }
  }
  // The text's storage and kind, taken as they are: the caller leaves `other` without the heap block, if any.
  void take_bits(const RowName& other) noexcept {
    std::memcpy(&text_, &other.text_, sizeof text_);
    kind_ = other.kind_;
    inline_size_ = other.inline_size_;
  }
  void release() noexcept {
    if (kind_ == Kind::Heap) delete[] text_.outside.chars;
  }

  // Inline: the first inline_size_ chars of inline_chars. Borrowed: a text some table owns. Heap: a block
  // this name allocated and frees.
  union Text {
    Outside outside;
    char inline_chars[kInlineCapacity];
  } text_;
  Kind kind_;
  std::uint8_t inline_size_;
};

static_assert(sizeof(RowName) == sizeof(std::string), "a row name is no larger than the string it replaces");

}  // namespace tessel::graph::languages::cypher::executor
