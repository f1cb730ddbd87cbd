#pragma once

// Open-addressing hash tables (one control byte a slot, probed a group of sixteen at a time) that stay whole when
// an allocation or an element's constructor throws. Every table of the project is one of these; the hash function
// stays abseil's (`absl::Hash`), string keys take lookups by any string view or C string, and pointer keys take
// lookups by a pointer to const.
//
// The guarantees, each enforced where the comment beside it stands:
// - a growth allocates the new arrays first and changes nothing until they exist and hold every element (strong);
// - an insertion constructs the element before it marks its slot, so an element whose construction throws is not
//   present and the table is as it was;
// - a copy is built aside and committed only once whole; a moved-from table is empty and valid;
// - the destructor and `clear` are sound in every state a throw can leave (the shared empty group is never freed).
// Iteration order is unspecified and differs between tables holding the same elements.
//
// Hash functions, equalities and element destructors must not throw.

#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hashing {

// ---- default hash and equality ----------------------------------------------------------------------------

// Strings of every kind hash and compare as the same characters, so that a table of `std::string` is looked up
// by a view without building a string. Every form is hashed as abseil's own view: abseil has no hash of its own
// for `std::string_view` in this build and would fall back to the standard library's, which is slower.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(absl::string_view text) const noexcept { return absl::Hash<absl::string_view>{}(text); }
  std::size_t operator()(std::string_view text) const noexcept { return (*this)(absl::string_view(text.data(), text.size())); }
  std::size_t operator()(const std::string& text) const noexcept { return (*this)(std::string_view(text)); }
  std::size_t operator()(const char* text) const noexcept { return (*this)(std::string_view(text)); }
};

struct StringEq {
  using is_transparent = void;
  static std::string_view view(std::string_view text) noexcept { return text; }
  static std::string_view view(absl::string_view text) noexcept { return {text.data(), text.size()}; }
  static std::string_view view(const std::string& text) noexcept { return text; }
  static std::string_view view(const char* text) noexcept { return text; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept { return view(a) == view(b); }
};

// A table of `T*` is looked up by a `const T*` as well.
template <class T>
struct PointerHash {
  using is_transparent = void;
  std::size_t operator()(const T* pointer) const noexcept { return absl::Hash<const T*>{}(pointer); }
};

template <class T>
struct PointerEq {
  using is_transparent = void;
  bool operator()(const T* a, const T* b) const noexcept { return a == b; }
};

template <class K>
struct DefaultHashEq {
  using Hash = absl::Hash<K>;
  using Eq = std::equal_to<K>;
};
template <>
struct DefaultHashEq<std::string> {
  using Hash = StringHash;
  using Eq = StringEq;
};
template <>
struct DefaultHashEq<std::string_view> : DefaultHashEq<std::string> {};
template <>
struct DefaultHashEq<absl::string_view> : DefaultHashEq<std::string> {};
template <class T>
struct DefaultHashEq<T*> {
  using Hash = PointerHash<T>;
  using Eq = PointerEq<T>;
};

template <class K>
using DefaultHash = typename DefaultHashEq<K>::Hash;
template <class K>
using DefaultEq = typename DefaultHashEq<K>::Eq;

namespace detail {

// ---- control bytes and groups -----------------------------------------------------------------------------

// A slot's control byte: empty, deleted (a tombstone a probe walks past), the end sentinel, or full with the low
// seven bits of its element's hash. Only the full ones are not negative.
using Ctrl = std::int8_t;
inline constexpr Ctrl kEmpty = -128;
inline constexpr Ctrl kDeleted = -2;
inline constexpr Ctrl kSentinel = -1;
inline constexpr std::size_t kGroupWidth = 16;
// The first bytes are repeated after the sentinel, so that a group read at any slot stays inside the array.
inline constexpr std::size_t kClonedBytes = kGroupWidth - 1;

// The control bytes of every table without slots: a table of capacity 0 points here and never writes or frees it.
alignas(kGroupWidth) inline constexpr Ctrl kEmptyGroup[kGroupWidth] = {
    kSentinel, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
    kEmpty,    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

// The shared empty group as a table holds it, its origin hidden from the optimiser: otherwise it follows the
// address into storage a table shares with other objects (an `std::expected` holding a table or an error) and
// warns that the other object's destructor frees a static array, on a path no program takes.
inline Ctrl* empty_group() noexcept {
  Ctrl* group = const_cast<Ctrl*>(kEmptyGroup);
  asm("" : "+r"(group));
  return group;
}

inline bool is_full(Ctrl c) noexcept { return c >= 0; }
inline bool is_empty_or_deleted(Ctrl c) noexcept { return c < kSentinel; }

// The set bits of a group's 16-bit match mask, lowest first.
class BitMask {
 public:
  explicit BitMask(std::uint32_t mask) noexcept : mask_(mask) {}
  explicit operator bool() const noexcept { return mask_ != 0; }
  std::uint32_t lowest() const noexcept { return static_cast<std::uint32_t>(std::countr_zero(mask_)); }
  std::uint32_t trailing_zeros() const noexcept { return static_cast<std::uint32_t>(std::countr_zero(mask_)); }
  std::uint32_t leading_zeros() const noexcept {
    return static_cast<std::uint32_t>(std::countl_zero(mask_ << 16));  // the mask holds 16 bits
  }
  BitMask& operator++() noexcept {
    mask_ &= mask_ - 1;
    return *this;
  }
  std::uint32_t operator*() const noexcept { return lowest(); }
  BitMask begin() const noexcept { return *this; }
  BitMask end() const noexcept { return BitMask(0); }
  bool operator!=(const BitMask& other) const noexcept { return mask_ != other.mask_; }

 private:
  std::uint32_t mask_;
};

#if defined(__SSE2__)
class Group {
 public:
  explicit Group(const Ctrl* ctrl) noexcept : bytes_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ctrl))) {}
  BitMask match(std::uint8_t h2) const noexcept {
    return mask(_mm_cmpeq_epi8(_mm_set1_epi8(static_cast<char>(h2)), bytes_));
  }
  BitMask match_empty() const noexcept { return mask(_mm_cmpeq_epi8(_mm_set1_epi8(kEmpty), bytes_)); }
  BitMask match_empty_or_deleted() const noexcept { return mask(_mm_cmpgt_epi8(_mm_set1_epi8(kSentinel), bytes_)); }
  std::uint32_t count_leading_empty_or_deleted() const noexcept {
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(kSentinel), bytes_)));
    return static_cast<std::uint32_t>(std::countr_one(bits));
  }

 private:
  static BitMask mask(__m128i v) noexcept { return BitMask(static_cast<std::uint32_t>(_mm_movemask_epi8(v))); }
  __m128i bytes_;
};
#else
class Group {
 public:
  explicit Group(const Ctrl* ctrl) noexcept { std::memcpy(bytes_, ctrl, kGroupWidth); }
  BitMask match(std::uint8_t h2) const noexcept {
    return select([&](Ctrl c) { return c == static_cast<Ctrl>(h2); });
  }
  BitMask match_empty() const noexcept { return select([](Ctrl c) { return c == kEmpty; }); }
  BitMask match_empty_or_deleted() const noexcept { return select(is_empty_or_deleted); }
  std::uint32_t count_leading_empty_or_deleted() const noexcept {
    std::uint32_t n = 0;
    while (n < kGroupWidth && is_empty_or_deleted(bytes_[n])) ++n;
    return n;
  }

 private:
  template <class F>
  BitMask select(F f) const noexcept {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kGroupWidth; ++i) bits |= static_cast<std::uint32_t>(f(bytes_[i]) ? 1 : 0) << i;
    return BitMask(bits);
  }
  Ctrl bytes_[kGroupWidth];
};
#endif

// Capacities are one less than a power of two, so that a position wraps with a mask. At most 7/8 of the slots are
// used; a table that small fits in one group and may fill up (a probe then stops at the cloned empty bytes).
inline std::size_t normalize_capacity(std::size_t n) noexcept {
  return n == 0 ? 1 : (~std::size_t{} >> std::countl_zero(n));
}
inline std::size_t capacity_to_growth(std::size_t capacity) noexcept { return capacity - capacity / 8; }
inline std::size_t growth_to_lower_bound_capacity(std::size_t growth) noexcept {
  return growth + (growth == 0 ? 0 : (growth - 1) / 7);
}

// The positions a key's probe visits: groups at growing steps, wrapping over the capacity.
class ProbeSeq {
 public:
  ProbeSeq(std::size_t hash, std::size_t mask) noexcept : mask_(mask), offset_(hash & mask) {}
  std::size_t offset() const noexcept { return offset_; }
  std::size_t offset(std::size_t i) const noexcept { return (offset_ + i) & mask_; }
  void next() noexcept {
    index_ += kGroupWidth;
    offset_ = (offset_ + index_) & mask_;
  }
  std::size_t index() const noexcept { return index_; }

 private:
  std::size_t mask_;
  std::size_t offset_;
  std::size_t index_ = 0;
};

template <class T>
constexpr bool kTransparent = requires { typename T::is_transparent; };

// A lookup's key type: any type the hash and equality take when both are transparent, else the key type. An alias
// of a concrete class, so that a call deduces `K2`.
template <bool transparent>
struct KeyArg {
  template <class K2, class Key>
  using type = Key;
};
template <>
struct KeyArg<true> {
  template <class K2, class Key>
  using type = K2;
};

// Tags the constructor that takes over arrays a growth has just allocated.
struct AdoptArrays {};

// A map's slot holds the pair with a constant key as callers see it, and the same pair with a mutable key as a
// growth moves it (a key is moved, not copied, into its new slot); the two have one layout.
template <class K, class V>
union MapSlot {
  MapSlot() {}
  ~MapSlot() {}
  std::pair<const K, V> value;
  std::pair<K, V> mutable_value;
};

template <class K, class V>
struct MapPolicy {
  using key_type = K;
  using value_type = std::pair<const K, V>;
  using slot_type = MapSlot<K, V>;
  using element_type = value_type;  // what an iterator shows
  using moved_type = std::pair<K, V>;

  static value_type& element(slot_type* slot) noexcept { return *std::launder(&slot->value); }
  static const K& key(const slot_type* slot) noexcept { return std::launder(&slot->value)->first; }
  template <class... Args>
  static void construct(slot_type* slot, Args&&... args) {
    std::construct_at(&slot->value, std::forward<Args>(args)...);
  }
  static void destroy(slot_type* slot) noexcept { std::destroy_at(std::launder(&slot->value)); }
  static moved_type&& take(slot_type* slot) noexcept { return std::move(*std::launder(&slot->mutable_value)); }
  static const value_type& copy_of(const slot_type* slot) noexcept { return *std::launder(&slot->value); }
  // Moves the element of `from` into the empty `to` (or copies it where a move could throw); `from` keeps its
  // element until the caller destroys it.
  static void transfer(slot_type* to, slot_type* from) {
    if constexpr (std::is_nothrow_move_constructible_v<moved_type>) {
      std::construct_at(&to->mutable_value, std::move(*std::launder(&from->mutable_value)));
    } else {
      std::construct_at(&to->value, *std::launder(&from->value));
    }
  }
};

template <class K>
struct SetPolicy {
  using key_type = K;
  using value_type = K;
  using slot_type = K;
  using element_type = const K;
  using moved_type = K;

  static const K& element(slot_type* slot) noexcept { return *std::launder(slot); }
  static const K& key(const slot_type* slot) noexcept { return *std::launder(slot); }
  template <class... Args>
  static void construct(slot_type* slot, Args&&... args) {
    std::construct_at(slot, std::forward<Args>(args)...);
  }
  static void destroy(slot_type* slot) noexcept { std::destroy_at(std::launder(slot)); }
  static K&& take(slot_type* slot) noexcept { return std::move(*std::launder(slot)); }
  static const K& copy_of(const slot_type* slot) noexcept { return *std::launder(slot); }
  static void transfer(slot_type* to, slot_type* from) {
    if constexpr (std::is_nothrow_move_constructible_v<K>) {
      std::construct_at(to, std::move(*std::launder(from)));
    } else {
      std::construct_at(to, *std::launder(from));
    }
  }
};

// What `extract` hands out: the element, moved out of the table, or nothing.
template <class Policy>
class Node {
 public:
  Node() = default;
  explicit Node(typename Policy::moved_type&& value) : value_(std::move(value)) {}
  bool empty() const noexcept { return !value_.has_value(); }
  explicit operator bool() const noexcept { return value_.has_value(); }
  decltype(auto) key() const noexcept {
    if constexpr (requires { value_->first; }) return (value_->first);
    else return (*value_);
  }
  auto& mapped() noexcept { return value_->second; }
  auto& value() noexcept { return *value_; }

 private:
  std::optional<typename Policy::moved_type> value_;
};

// The table both maps and sets are made of.
template <class Policy, class Hash, class Eq, class Alloc>
class RawTable {
  using slot_type = typename Policy::slot_type;
  using AllocTraits = std::allocator_traits<Alloc>;
  using ByteAlloc = typename AllocTraits::template rebind_alloc<std::max_align_t>;
  using ByteTraits = std::allocator_traits<ByteAlloc>;
  static_assert(AllocTraits::is_always_equal::value ||
                    (AllocTraits::propagate_on_container_move_assignment::value &&
                     AllocTraits::propagate_on_container_swap::value),
                "a table's allocator moves and swaps with it");
  static constexpr bool kLookupTransparent = kTransparent<Hash> && kTransparent<Eq>;

 public:
  using key_type = typename Policy::key_type;
  using value_type = typename Policy::value_type;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using hasher = Hash;
  using key_equal = Eq;
  using allocator_type = Alloc;
  using reference = value_type&;
  using const_reference = const value_type&;
  using node_type = Node<Policy>;
  template <class K2>
  using key_arg = typename KeyArg<kLookupTransparent>::template type<K2, key_type>;

  template <bool Const>
  class Iterator {
    friend class RawTable;
    using element = std::conditional_t<Const, const typename Policy::element_type, typename Policy::element_type>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename Policy::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = element&;
    using pointer = element*;

    Iterator() = default;
    template <bool C = Const, class = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other) noexcept : ctrl_(other.ctrl_), slot_(other.slot_) {}

    reference operator*() const noexcept { return Policy::element(slot_); }
    pointer operator->() const noexcept { return &Policy::element(slot_); }
    Iterator& operator++() noexcept {
      ++ctrl_;
      ++slot_;
      skip_empty_or_deleted();
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.ctrl_ == b.ctrl_; }

   private:
    template <bool>
    friend class Iterator;
    template <class, class, class, class>
    friend class ::hashing::detail::RawTable;
    Iterator(const Ctrl* ctrl, slot_type* slot) noexcept : ctrl_(ctrl), slot_(slot) {}
    // Stops at the next full slot or at the sentinel, which ends every table's control bytes.
    void skip_empty_or_deleted() noexcept {
      while (is_empty_or_deleted(*ctrl_)) {
        const std::uint32_t shift = Group(ctrl_).count_leading_empty_or_deleted();
        ctrl_ += shift;
        slot_ += shift;
      }
    }
    const Ctrl* ctrl_ = kEmptyGroup;
    slot_type* slot_ = nullptr;
  };
  using iterator = Iterator<std::is_same_v<typename Policy::element_type, const typename Policy::key_type> &&
                            std::is_same_v<typename Policy::value_type, typename Policy::key_type>>;
  using const_iterator = Iterator<true>;

  // Passed to `lazy_emplace`'s callback: constructs the element in the slot found for it, once.
  class constructor {
    friend class RawTable;

   public:
    template <class... Args>
    void operator()(Args&&... args) const {
      Policy::construct(*slot_, std::forward<Args>(args)...);
      *slot_ = nullptr;
    }

   private:
    explicit constructor(slot_type** slot) noexcept : slot_(slot) {}
    slot_type** slot_;
  };

  RawTable() noexcept(std::is_nothrow_default_constructible_v<Hash> && std::is_nothrow_default_constructible_v<Eq> &&
                      std::is_nothrow_default_constructible_v<Alloc>) = default;
  explicit RawTable(size_type bucket_count, const Hash& hash = Hash(), const Eq& eq = Eq(),
                    const Alloc& alloc = Alloc())
      : hash_(hash), eq_(eq), alloc_(alloc) {
    if (bucket_count > 0) resize(normalize_capacity(bucket_count));
  }
  template <class InputIt>
  RawTable(InputIt first, InputIt last, size_type bucket_count = 0, const Hash& hash = Hash(), const Eq& eq = Eq(),
           const Alloc& alloc = Alloc())
      : RawTable(bucket_count, hash, eq, alloc) {
    insert(first, last);
  }
  RawTable(std::initializer_list<value_type> init, size_type bucket_count = 0, const Hash& hash = Hash(),
           const Eq& eq = Eq(), const Alloc& alloc = Alloc())
      : RawTable(init.begin(), init.end(), bucket_count, hash, eq, alloc) {}

  // A copy is built in its own arrays; a throw part way destroys what it built and frees them (the destructor of
  // the half-built copy sees only marked slots).
  // (The delegation makes the copy a constructed object before its body runs, so that its destructor runs if the
  // body throws.)
  RawTable(const RawTable& other)
      : RawTable(0, other.hash_, other.eq_, AllocTraits::select_on_container_copy_construction(other.alloc_)) {
    if (other.size_ == 0) return;
    resize(normalize_capacity(growth_to_lower_bound_capacity(other.size_)));
    for (auto it = other.begin(); it != other.end(); ++it) {
      const std::size_t hash = hash_(Policy::key(it.slot_));
      const std::size_t i = find_first_non_full(hash);
      Policy::construct(slots_ + i, Policy::copy_of(it.slot_));
      mark_full(i, hash);
    }
  }
  RawTable(RawTable&& other) noexcept
      : ctrl_(other.ctrl_), slots_(other.slots_), size_(other.size_), capacity_(other.capacity_),
        growth_left_(other.growth_left_), hash_(std::move(other.hash_)), eq_(std::move(other.eq_)),
        alloc_(std::move(other.alloc_)) {
    other.reset_to_empty();
  }
  RawTable& operator=(const RawTable& other) {
    if (this != &other) {
      RawTable copy(other);  // built aside; `*this` is untouched if it throws
      swap(copy);
    }
    return *this;
  }
  RawTable& operator=(RawTable&& other) noexcept {
    if (this != &other) {
      destroy_and_free();
      ctrl_ = other.ctrl_;
      slots_ = other.slots_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      growth_left_ = other.growth_left_;
      hash_ = std::move(other.hash_);
      eq_ = std::move(other.eq_);
      alloc_ = std::move(other.alloc_);
      other.reset_to_empty();
    }
    return *this;
  }
  RawTable& operator=(std::initializer_list<value_type> init) {
    RawTable built(init);
    swap(built);
    return *this;
  }
  ~RawTable() { destroy_and_free(); }

  iterator begin() noexcept {
    iterator it(ctrl_, slots_);
    it.skip_empty_or_deleted();
    return it;
  }
  iterator end() noexcept { return iterator(ctrl_ + capacity_, slots_ + capacity_); }
  const_iterator begin() const noexcept { return const_cast<RawTable*>(this)->begin(); }
  const_iterator end() const noexcept { return const_cast<RawTable*>(this)->end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  bool empty() const noexcept { return size_ == 0; }
  size_type size() const noexcept { return size_; }
  size_type capacity() const noexcept { return capacity_; }
  size_type max_size() const noexcept { return (std::numeric_limits<size_type>::max)() / sizeof(slot_type) / 2; }
  hasher hash_function() const { return hash_; }
  key_equal key_eq() const { return eq_; }
  allocator_type get_allocator() const { return alloc_; }

  // Large arrays are given back; small ones are kept for the next fill.
  void clear() noexcept {
    if (capacity_ > 127) {
      destroy_and_free();
      reset_to_empty();
      return;
    }
    destroy_elements();
    if (capacity_ > 0) reset_ctrl();
    size_ = 0;
  }

  void reserve(size_type n) {
    if (n > size_ + growth_left_) resize(normalize_capacity(growth_to_lower_bound_capacity(n)));
  }
  void rehash(size_type n) {
    if (n == 0 && capacity_ == 0) return;
    if (n == 0 && size_ == 0) {
      destroy_and_free();
      reset_to_empty();
      return;
    }
    const size_type wanted = normalize_capacity((std::max)(n, growth_to_lower_bound_capacity(size_)));
    if (n == 0 || wanted > capacity_) resize(wanted);
  }

  template <class K2 = key_type>
  iterator find(const key_arg<K2>& key) {
    return find_hashed(key, hash_(key));
  }
  template <class K2 = key_type>
  const_iterator find(const key_arg<K2>& key) const {
    return const_cast<RawTable*>(this)->find_hashed(key, hash_(key));
  }
  template <class K2 = key_type>
  bool contains(const key_arg<K2>& key) const {
    return find(key) != end();
  }
  template <class K2 = key_type>
  size_type count(const key_arg<K2>& key) const {
    return contains(key) ? 1 : 0;
  }
  template <class K2 = key_type>
  std::pair<iterator, iterator> equal_range(const key_arg<K2>& key) {
    const iterator it = find(key);
    if (it == end()) return {it, it};
    return {it, std::next(it)};
  }
  template <class K2 = key_type>
  void prefetch(const key_arg<K2>& key) const {
    const std::size_t hash = hash_(key);
    __builtin_prefetch(ctrl_ + (h1(hash, ctrl_) & capacity_));
  }

  std::pair<iterator, bool> insert(const value_type& value) { return emplace_keyed(key_of(value), value); }
  std::pair<iterator, bool> insert(value_type&& value) { return emplace_keyed(key_of(value), std::move(value)); }
  iterator insert(const_iterator, const value_type& value) { return insert(value).first; }
  iterator insert(const_iterator, value_type&& value) { return insert(std::move(value)).first; }
  template <class InputIt>
  void insert(InputIt first, InputIt last) {
    for (; first != last; ++first) emplace(*first);
  }
  void insert(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    if constexpr (keyed_by_first<Args...>) {
      // A set's element given as (a form of) its key, or a map's key and value.
      const auto& key = std::get<0>(std::forward_as_tuple(args...));
      return emplace_keyed(key, std::forward<Args>(args)...);
    } else if constexpr (keyed_pair<Args...>) {
      const auto& pair = std::get<0>(std::forward_as_tuple(args...));
      return emplace_keyed(pair.first, std::forward<Args>(args)...);
    } else {
      // Anything else is built aside first, then moved in under its key.
      typename Policy::moved_type built(std::forward<Args>(args)...);
      return emplace_keyed(key_of(built), std::move(built));
    }
  }
  template <class... Args>
  iterator emplace_hint(const_iterator, Args&&... args) {
    return emplace(std::forward<Args>(args)...).first;
  }

  // Calls `f` with a `constructor` when `key` is absent; the slot is marked only once `f` has constructed the
  // element through it, so a callback that throws or declines leaves the table as it was.
  template <class K2 = key_type, class F>
  iterator lazy_emplace(const key_arg<K2>& key, F&& f) {
    const std::size_t hash = hash_(key);
    iterator found = find_hashed(key, hash);
    if (found != end()) return found;
    const std::size_t i = prepare_insert(hash);
    slot_type* slot = slots_ + i;
    std::forward<F>(f)(constructor(&slot));
    if (slot != nullptr) return end();
    mark_full(i, hash);
    return iterator_at(i);
  }

  template <class K2 = key_type>
  size_type erase(const key_arg<K2>& key) {
    const iterator it = find(key);
    if (it == end()) return 0;
    erase_at(it.slot_);
    return 1;
  }
  void erase(const_iterator it) noexcept { erase_at(it.slot_); }
  iterator erase(const_iterator first, const_iterator last) noexcept {
    while (first != last) erase(first++);
    return iterator(last.ctrl_, last.slot_);
  }

  template <class K2 = key_type>
  node_type extract(const key_arg<K2>& key) {
    const const_iterator it = find(key);
    if (it == end()) return node_type();
    return extract(it);
  }
  node_type extract(const_iterator it) {
    slot_type* slot = const_cast<slot_type*>(it.slot_);
    node_type node(Policy::take(slot));  // may throw while the element is still in place
    erase(it);
    return node;
  }

  // Moves in the elements of `source` whose keys this table lacks; the others stay in `source`.
  template <class H2, class E2>
  void merge(RawTable<Policy, H2, E2, Alloc>& source) {
    for (auto it = source.begin(); it != source.end();) {
      const auto current = it++;
      const auto& key = Policy::key(current.slot_);
      const std::size_t hash = hash_(key);
      if (find_hashed(key, hash) != end()) continue;
      const std::size_t i = prepare_insert(hash);
      Policy::construct(slots_ + i, Policy::take(current.slot_));
      mark_full(i, hash);
      source.erase_at(current.slot_);
    }
  }
  template <class H2, class E2>
  void merge(RawTable<Policy, H2, E2, Alloc>&& source) {
    merge(source);
  }

  void swap(RawTable& other) noexcept {
    using std::swap;
    swap(ctrl_, other.ctrl_);
    swap(slots_, other.slots_);
    swap(size_, other.size_);
    swap(capacity_, other.capacity_);
    swap(growth_left_, other.growth_left_);
    swap(hash_, other.hash_);
    swap(eq_, other.eq_);
    swap(alloc_, other.alloc_);
  }
  friend void swap(RawTable& a, RawTable& b) noexcept { a.swap(b); }

  friend bool operator==(const RawTable& a, const RawTable& b) {
    if (a.size() != b.size()) return false;
    const RawTable& outer = a.capacity() > b.capacity() ? b : a;
    const RawTable& inner = &outer == &a ? b : a;
    for (const auto& element : outer) {
      const auto it = inner.find(key_of(element));
      if (it == inner.end() || !(*it == element)) return false;
    }
    return true;
  }

 protected:
  // Inlined into every lookup, as the hot loop of most callers: a call with its register saves costs a lookup
  // of a short key a fifth of its time.
  template <class K2>
  [[gnu::always_inline]] iterator find_hashed(const K2& key, std::size_t hash) {
    ProbeSeq seq(h1(hash, ctrl_), capacity_);
    while (true) {
      const Group group(ctrl_ + seq.offset());
      for (std::uint32_t bit : group.match(h2(hash))) {
        const std::size_t i = seq.offset(bit);
        if (eq_(Policy::key(slots_ + i), key)) [[likely]] return iterator_at(i);
      }
      if (group.match_empty()) [[likely]] return end();
      seq.next();
    }
  }

  // Finds `key`, or constructs the element from `args` in a free slot and only then marks it.
  template <class K2, class... Args>
  std::pair<iterator, bool> emplace_keyed(const K2& key, Args&&... args) {
    const std::size_t hash = hash_(key);
    const iterator found = find_hashed(key, hash);
    if (found != end()) return {found, false};
    const std::size_t i = prepare_insert(hash);
    Policy::construct(slots_ + i, std::forward<Args>(args)...);  // a throw here leaves the slot unmarked
    mark_full(i, hash);
    return {iterator_at(i), true};
  }

  template <class K2, class... Args>
  std::pair<iterator, bool> try_emplace_keyed(K2&& key, Args&&... args) {
    const std::size_t hash = hash_(key);
    const iterator found = find_hashed(key, hash);
    if (found != end()) return {found, false};
    const std::size_t i = prepare_insert(hash);
    Policy::construct(slots_ + i, std::piecewise_construct, std::forward_as_tuple(std::forward<K2>(key)),
                      std::forward_as_tuple(std::forward<Args>(args)...));
    mark_full(i, hash);
    return {iterator_at(i), true};
  }

 private:
  template <class, class, class, class>
  friend class RawTable;

  template <class A>
  static constexpr bool lookup_by = [] {
    using Arg = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<Arg, key_type>) return true;
    else if constexpr (kLookupTransparent) {
      return std::is_invocable_v<const Hash&, const Arg&> && std::is_invocable_v<const Eq&, const key_type&, const Arg&>;
    } else {
      return false;
    }
  }();
  // Whether `emplace(args...)` finds its key as its first argument (a set's one argument, a map's key of two).
  template <class... Args>
  static constexpr bool keyed_by_first = [] {
    constexpr std::size_t wanted = std::is_same_v<typename Policy::value_type, key_type> ? 1 : 2;
    if constexpr (sizeof...(Args) == wanted) return lookup_by<std::tuple_element_t<0, std::tuple<Args...>>>;
    else return false;
  }();
  // Whether `emplace(args...)` is a map's one pair whose `first` is a form of its key.
  template <class... Args>
  static constexpr bool keyed_pair = [] {
    if constexpr (sizeof...(Args) != 1 || std::is_same_v<typename Policy::value_type, key_type>) {
      return false;
    } else {
      using Arg = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<Args...>>>;
      if constexpr (requires(const Arg& a) { a.first; a.second; }) return lookup_by<decltype(std::declval<const Arg&>().first)>;
      else return false;
    }
  }();

  // A map's element is keyed by its `first`; a set's element is its key (a pair too, in a set of pairs).
  template <class E>
  static const auto& key_of(const E& element) noexcept {
    if constexpr (!std::is_same_v<typename Policy::value_type, key_type>) return element.first;
    else return element;
  }

  static std::size_t h1(std::size_t hash, const Ctrl* ctrl) noexcept {
    // Salted by the table's own arrays: elements copied from one table into another in its order do not
    // cluster.
    return (hash >> 7) ^ (reinterpret_cast<std::uintptr_t>(ctrl) >> 12);
  }
  static std::uint8_t h2(std::size_t hash) noexcept { return static_cast<std::uint8_t>(hash & 0x7F); }

  void erase_at(slot_type* slot) noexcept {
    Policy::destroy(slot);
    erase_meta(static_cast<std::size_t>(slot - slots_));
  }

  iterator iterator_at(std::size_t i) noexcept { return iterator(ctrl_ + i, slots_ + i); }

  // The first empty or deleted slot on `hash`'s probe; one exists (growth keeps a free slot or a tombstone).
  std::size_t find_first_non_full(std::size_t hash) const noexcept {
    ProbeSeq seq(h1(hash, ctrl_), capacity_);
    while (true) {
      const BitMask free = Group(ctrl_ + seq.offset()).match_empty_or_deleted();
      if (free) return seq.offset(free.lowest());
      seq.next();
    }
  }

  // A free slot for `hash`, growing first when no empty slot may be used; changes nothing but the arrays (and
  // those only once the grown ones are whole), marks nothing.
  std::size_t prepare_insert(std::size_t hash) {
    std::size_t i = find_first_non_full(hash);
    if (growth_left_ == 0 && ctrl_[i] != kDeleted) [[unlikely]] {
      rehash_and_grow();
      i = find_first_non_full(hash);
    }
    return i;
  }

  void mark_full(std::size_t i, std::size_t hash) noexcept {
    growth_left_ -= ctrl_[i] == kEmpty ? 1 : 0;
    set_ctrl(i, static_cast<Ctrl>(h2(hash)));
    ++size_;
  }

  // A slot whose group never filled becomes empty again; otherwise a probe may have walked past it and it stays a
  // tombstone until the next rebuild.
  void erase_meta(std::size_t i) noexcept {
    --size_;
    const std::size_t before = (i - kGroupWidth) & capacity_;
    const BitMask empty_after = Group(ctrl_ + i).match_empty();
    const BitMask empty_before = Group(ctrl_ + before).match_empty();
    const bool was_never_full = empty_before && empty_after &&
                                empty_after.trailing_zeros() + empty_before.leading_zeros() < kGroupWidth;
    set_ctrl(i, was_never_full ? kEmpty : kDeleted);
    growth_left_ += was_never_full ? 1 : 0;
  }

  void set_ctrl(std::size_t i, Ctrl c) noexcept {
    ctrl_[i] = c;
    ctrl_[((i - kClonedBytes) & capacity_) + (kClonedBytes & capacity_)] = c;
  }

  void rehash_and_grow() {
    // Many tombstones: rebuild at the same capacity; otherwise double.
    if (capacity_ > kGroupWidth && size_ * 32 <= capacity_ * 25) resize(capacity_);
    else resize(capacity_ * 2 + 1);
  }

  static std::size_t slot_offset(std::size_t capacity) noexcept {
    const std::size_t ctrl_bytes = capacity + 1 + kClonedBytes;
    return (ctrl_bytes + alignof(slot_type) - 1) & ~(alignof(slot_type) - 1);
  }
  static std::size_t alloc_units(std::size_t capacity) noexcept {
    const std::size_t bytes = slot_offset(capacity) + capacity * sizeof(slot_type);
    return (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  }

  // Moves every element into new arrays of `new_capacity`. The arrays are allocated before anything changes;
  // elements whose move could throw are copied, and a throw part way destroys the copies and frees the new
  // arrays, leaving the table as it was.
  void resize(std::size_t new_capacity) {
    static_assert(alignof(slot_type) <= alignof(std::max_align_t), "over-aligned elements are not supported");
    ByteAlloc bytes(alloc_);
    const std::size_t units = alloc_units(new_capacity);
    std::max_align_t* block = ByteTraits::allocate(bytes, units);  // may throw: nothing has changed
    Ctrl* new_ctrl = reinterpret_cast<Ctrl*>(block);
    slot_type* new_slots = reinterpret_cast<slot_type*>(reinterpret_cast<char*>(block) + slot_offset(new_capacity));
    std::memset(new_ctrl, kEmpty, new_capacity + 1 + kClonedBytes);
    new_ctrl[new_capacity] = kSentinel;

    // `built` owns the new arrays from here: a throwing copy unwinds through its destructor, which destroys the
    // copies it marked and frees the arrays, while this table still holds every element.
    RawTable built(AdoptArrays{}, hash_, eq_, alloc_, new_ctrl, new_slots, new_capacity);
    for (std::size_t i = 0; i < capacity_; ++i) {
      if (is_full(ctrl_[i])) built.adopt(slots_ + i, hash_(Policy::key(slots_ + i)));
    }
    // Every element now lives in `built`; the originals (moved from, or copied) go with the old arrays.
    destroy_elements();
    free_arrays();
    ctrl_ = built.ctrl_;
    slots_ = built.slots_;
    capacity_ = built.capacity_;
    growth_left_ = built.growth_left_;
    built.reset_to_empty();
  }

  RawTable(AdoptArrays, const Hash& hash, const Eq& eq, const Alloc& alloc, Ctrl* ctrl, slot_type* slots,
           std::size_t capacity) noexcept
      : ctrl_(ctrl), slots_(slots), capacity_(capacity), growth_left_(capacity_to_growth(capacity)), hash_(hash),
        eq_(eq), alloc_(alloc) {}

  void adopt(slot_type* from, std::size_t hash) {
    const std::size_t i = find_first_non_full(hash);
    Policy::transfer(slots_ + i, from);
    mark_full(i, hash);
  }

  void destroy_elements() noexcept {
    if constexpr (!std::is_trivially_destructible_v<typename Policy::value_type>) {
      if (size_ == 0) return;
      for (std::size_t i = 0; i < capacity_; ++i) {
        if (is_full(ctrl_[i])) Policy::destroy(slots_ + i);
      }
    }
  }
  void free_arrays() noexcept {
    if (capacity_ == 0) return;  // the shared empty group is not ours
    ByteAlloc bytes(alloc_);
    ByteTraits::deallocate(bytes, reinterpret_cast<std::max_align_t*>(ctrl_), alloc_units(capacity_));
  }
  void destroy_and_free() noexcept {
    destroy_elements();
    free_arrays();
  }
  void reset_ctrl() noexcept {
    std::memset(ctrl_, kEmpty, capacity_ + 1 + kClonedBytes);
    ctrl_[capacity_] = kSentinel;
    growth_left_ = capacity_to_growth(capacity_);
  }
  void reset_to_empty() noexcept {
    ctrl_ = empty_group();
    slots_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    growth_left_ = 0;
  }

  Ctrl* ctrl_ = empty_group();  // never written while capacity_ is 0
  slot_type* slots_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t growth_left_ = 0;
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
  [[no_unique_address]] Alloc alloc_;
};

}  // namespace detail

template <class K, class V, class Hash = DefaultHash<K>, class Eq = DefaultEq<K>,
          class Alloc = std::allocator<std::pair<const K, V>>>
class FlatHashMap : public detail::RawTable<detail::MapPolicy<K, V>, Hash, Eq, Alloc> {
  using Base = detail::RawTable<detail::MapPolicy<K, V>, Hash, Eq, Alloc>;

 public:
  using mapped_type = V;
  using typename Base::const_iterator;
  using typename Base::iterator;
  template <class K2>
  using key_arg = typename Base::template key_arg<K2>;
  using Base::Base;
  using Base::erase;
  using Base::extract;
  using Base::insert;
  FlatHashMap() = default;

  // Beside the lookups by any key form, which would take an iterator as a key.
  void erase(iterator it) noexcept { Base::erase(const_iterator(it)); }
  typename Base::node_type extract(iterator it) { return Base::extract(const_iterator(it)); }

  // Inserts `std::pair`s and anything else a pair of key and value converts from.
  template <class P, class = std::enable_if_t<std::is_constructible_v<std::pair<const K, V>, P&&> &&
                                              !std::is_same_v<std::remove_cvref_t<P>, std::pair<const K, V>>>>
  std::pair<iterator, bool> insert(P&& value) {
    return this->emplace(std::forward<P>(value));
  }

  template <class K2 = K, class... Args>
  std::pair<iterator, bool> try_emplace(const key_arg<K2>& key, Args&&... args) {
    return this->try_emplace_keyed(key, std::forward<Args>(args)...);
  }
  template <class K2 = K, class... Args>
  std::pair<iterator, bool> try_emplace(key_arg<K2>&& key, Args&&... args) {
    return this->try_emplace_keyed(std::forward<key_arg<K2>>(key), std::forward<Args>(args)...);
  }
  template <class K2 = K, class... Args>
  iterator try_emplace(const_iterator, const key_arg<K2>& key, Args&&... args) {
    return try_emplace(key, std::forward<Args>(args)...).first;
  }

  template <class K2 = K, class M>
  std::pair<iterator, bool> insert_or_assign(const key_arg<K2>& key, M&& value) {
    auto [it, inserted] = this->try_emplace_keyed(key, std::forward<M>(value));
    if (!inserted) it->second = std::forward<M>(value);
    return {it, inserted};
  }
  template <class K2 = K, class M>
  std::pair<iterator, bool> insert_or_assign(key_arg<K2>&& key, M&& value) {
    auto [it, inserted] = this->try_emplace_keyed(std::forward<key_arg<K2>>(key), std::forward<M>(value));
    if (!inserted) it->second = std::forward<M>(value);
    return {it, inserted};
  }

  template <class K2 = K>
  V& operator[](const key_arg<K2>& key) {
    return this->try_emplace_keyed(key).first->second;
  }
  template <class K2 = K>
  V& operator[](key_arg<K2>&& key) {
    return this->try_emplace_keyed(std::forward<key_arg<K2>>(key)).first->second;
  }

  template <class K2 = K>
  V& at(const key_arg<K2>& key) {
    const auto it = this->find(key);
    if (it == this->end()) throw std::out_of_range("hashing::FlatHashMap::at: no such key");
    return it->second;
  }
  template <class K2 = K>
  const V& at(const key_arg<K2>& key) const {
    const auto it = this->find(key);
    if (it == this->end()) throw std::out_of_range("hashing::FlatHashMap::at: no such key");
    return it->second;
  }
};

template <class K, class Hash = DefaultHash<K>, class Eq = DefaultEq<K>, class Alloc = std::allocator<K>>
class FlatHashSet : public detail::RawTable<detail::SetPolicy<K>, Hash, Eq, Alloc> {
  using Base = detail::RawTable<detail::SetPolicy<K>, Hash, Eq, Alloc>;

 public:
  using Base::Base;
  FlatHashSet() = default;
};

// Erases every element `pred` holds for; returns how many.
template <class Table, class Pred>
std::size_t erase_if(Table& table, Pred pred) {
  std::size_t erased = 0;
  for (auto it = table.begin(); it != table.end();) {
    if (pred(*it)) {
      table.erase(it++);
      ++erased;
    } else {
      ++it;
    }
  }
  return erased;
}

}  // namespace hashing
