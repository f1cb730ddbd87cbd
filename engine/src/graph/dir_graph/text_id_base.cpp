#include "graph/dir_graph/text_id_base.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/type_member_values.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::dir_graph {

using storage::column_store::StrView;

static_assert(sizeof(std::size_t) == 8, "the shard is taken from the top bits of a 64-bit hash");

std::uint64_t TextIdBase::keyed_hash(std::string_view text, const datatypes::SipKey& key) {
  datatypes::SipHasher hasher(key);
  hasher.write_bytes(text);
  return hasher.finish();
}

TextIdBase::Slot TextIdBase::slot_of(std::uint64_t hash, std::uint32_t row, std::uint32_t node,
                                     std::string_view text) noexcept {
  Slot slot{static_cast<std::uint32_t>(hash), row, node, kLongText, {}};
  if (text.size() <= kInlineBytes) {
    slot.length = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), slot.bytes.begin());
  }
  return slot;
}

bool TextIdBase::holds(const Slot& slot, std::string_view text) const {
  if (slot.length != kLongText) return text_matches(std::string_view(slot.bytes.data(), slot.length), text);
  return text.size() > kInlineBytes && text_matches(column_.text_at(slot.row).text(), text);
}

std::size_t TextIdBase::probe(std::uint64_t hash, std::string_view text) const {
  const std::span<const Slot> slots = shard_slots(hash);
  const auto tag = static_cast<std::uint32_t>(hash);
  // Invariant: every shard keeps an empty slot (its capacity exceeds its entries), so each probe ends.
  for (std::size_t at = start_of(hash, slots.size());; at = at + 1 == slots.size() ? 0 : at + 1) {
    const Slot& slot = slots[at];
    if (slot.node == kEmpty) return at;
    // The tag only rules keys out: a key is held when the slot's text, or the column's text of the row,
    // equals it.
    if (slot.tag == tag && holds(slot, text)) return at;
  }
}

std::optional<std::uint32_t> TextIdBase::find(std::string_view text) const {
  if (size_ == 0 || !may_hold(text)) return std::nullopt;
  return find_hashed(hash_(text, key_), text);
}

std::optional<std::uint32_t> TextIdBase::find_hashed(std::uint64_t hash, std::string_view text) const {
  const std::span<const Slot> slots = shard_slots(hash);
  if (slots.empty()) return std::nullopt;
  const Slot& slot = slots[probe(hash, text)];
  if (slot.node == kEmpty) return std::nullopt;
  return slot.node;
}

void TextIdBase::prefetch(std::string_view text) const {
  if (size_ == 0 || !may_hold(text)) return;
  prefetch_hashed(hash_(text, key_));
}

void TextIdBase::prefetch_hashed(std::uint64_t hash) const {
  const std::span<const Slot> slots = shard_slots(hash);
  if (!slots.empty()) __builtin_prefetch(&slots[start_of(hash, slots.size())]);
}

void TextIdBase::find_run_hashed(std::span<const std::uint64_t> hashes, std::span<const std::string_view> texts,
                                 std::span<std::optional<std::uint32_t>> nodes) const {
  std::fill(nodes.begin(), nodes.end(), std::nullopt);
  if (size_ == 0) return;
  // Per text of the run, the first slot of its probe when that slot's tag is the text's, else null.
  std::array<const Slot*, kRun> first{};
  // A probe reads its first slot, then (for a long text) the column's cells of the slot's row, then the
  // text's bytes: each is asked for, the whole run's at once, a step before the probe reads it.
  for (std::size_t i = 0; i < texts.size(); ++i) prefetch_hashed(hashes[i]);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    first[i] = nullptr;
    const std::uint64_t hash = hashes[i];
    const std::span<const Slot> slots = shard_slots(hash);
    if (!may_hold(texts[i]) || slots.empty()) continue;
    const Slot& slot = slots[start_of(hash, slots.size())];
    // A short text is compared in its slot: only a long one reads the column.
    if (slot.node == kEmpty || slot.tag != static_cast<std::uint32_t>(hash) || slot.length != kLongText) continue;
    first[i] = &slot;
    column_.prefetch_cells(slot.row);
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (first[i] != nullptr) column_.prefetch_text(first[i]->row);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (may_hold(texts[i])) nodes[i] = find_hashed(hashes[i], texts[i]);
}

void TextIdBase::find_each(std::span<const std::string_view> texts,
                           std::span<std::optional<std::uint32_t>> nodes) const {
  // A run is long enough for a step's misses to be in by the time the next step reads them, short enough to
  // stay in L1.
  std::array<std::uint64_t, kRun> hashes{};
  for (std::size_t begin = 0; begin < texts.size(); begin += kRun) {
    const std::size_t end = std::min(texts.size(), begin + kRun);
    if (size_ != 0)
      for (std::size_t i = begin; i < end; ++i) hashes[i - begin] = may_hold(texts[i]) ? hash_(texts[i], key_) : 0;
    find_run_hashed(std::span<const std::uint64_t>(hashes).first(end - begin), texts.subspan(begin, end - begin),
                    nodes.subspan(begin, end - begin));
  }
}

bool TextIdBase::find_each_in_all(std::span<const TextIdBase* const> bases, std::span<const std::string_view> texts,
                                  std::span<std::uint8_t> hits, std::span<std::optional<std::uint32_t>> nodes) {
  for (const TextIdBase* base : bases)
    if (base->hash_ != bases.front()->hash_ || base->key_.k0 != bases.front()->key_.k0 ||
        base->key_.k1 != bases.front()->key_.k1)
      return false;
  std::fill(hits.begin(), hits.end(), std::uint8_t{0});
  std::fill(nodes.begin(), nodes.end(), std::nullopt);
  if (bases.empty()) return true;
  std::array<std::uint64_t, kRun> hashes{};
  std::array<std::optional<std::uint32_t>, kRun> found{};
  for (std::size_t begin = 0; begin < texts.size(); begin += kRun) {
    const std::size_t end = std::min(texts.size(), begin + kRun);
    const std::span<const std::string_view> run = texts.subspan(begin, end - begin);
    for (std::size_t i = 0; i < run.size(); ++i)
      hashes[i] = may_hold(run[i]) ? bases.front()->hash_(run[i], bases.front()->key_) : 0;
    for (const TextIdBase* base : bases) {
      base->find_run_hashed(std::span<const std::uint64_t>(hashes).first(run.size()), run,
                            std::span<std::optional<std::uint32_t>>(found).first(run.size()));
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (!found[i]) continue;
        nodes[begin + i] = found[i];
        if (hits[begin + i] != 0xFF) ++hits[begin + i];
      }
    }
  }
  return true;
}

void TextIdBase::for_each(const std::function<void(std::string_view, std::uint32_t)>& visit) const {
  for (const Slot& slot : slots_) {
    if (slot.node != kEmpty) visit(column_.text_at(slot.row).text(), slot.node);
  }
}

TextIdBase::Built TextIdBase::build(storage::column_store::IdColumnSnapshot column,
                                    std::span<const std::uint32_t> members, unsigned threads, const RowOf& row_of,
                                    Hash hash) {
  auto base = std::make_shared<TextIdBase>();
  base->column_ = std::move(column);
  base->hash_ = hash;
  // One key for every base of the process, drawn once: a text hashed once is looked up in the bases of all
  // types (an id matched without a label), and the key is still unknown outside the process.
  static const datatypes::SipKey key = datatypes::fresh_sip_key();
  base->key_ = key;
  Built built;
  threads = std::max(threads, 1u);
  const std::size_t ranges = (members.size() + kMemberReadRange - 1) / kMemberReadRange;
  // A type that fits in one read range is built on the caller's thread alone.
  parallel::WorkerTeam team(ranges <= 1 ? 0 : threads - 1);

  // First every member's row is found and its text hashed, range by range side by side; each range lists
  // its members shard by shard, in member order, so that a shard's thread walks its own members alone.
  struct Candidate {
    std::uint64_t hash;
    std::uint32_t row;
    std::uint32_t node;
  };
  std::vector<std::array<std::vector<Candidate>, kShards>> by_shard(ranges);
  std::vector<std::vector<std::uint32_t>> left(ranges);
  parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) {
    const std::size_t end = std::min(members.size(), (r + 1) * kMemberReadRange);
    for (std::size_t i = r * kMemberReadRange; i < end; ++i) {
      if (const auto row = row_of(members[i])) {
        const StrView id = base->column_.text_at(*row);
        if (id.is_text() && may_hold(id.text())) {
          const std::uint64_t hashed = hash(id.text(), base->key_);
          by_shard[r][shard_of(hashed)].push_back(Candidate{hashed, *row, members[i]});
          continue;
        }
      }
      left[r].push_back(static_cast<std::uint32_t>(i));
    }
  });
  for (auto& range : left) built.left.insert(built.left.end(), range.begin(), range.end());

  // Each shard takes room for its candidates and a third more, so that it keeps empty slots; then each is
  // filled by one thread walking the members in order, the first member of a text keeping it.
  std::array<std::size_t, kShards> entered{};
  std::array<std::size_t, kShards> wanted{};
  for (std::size_t s = 0; s < kShards; ++s) {
    for (const auto& range : by_shard) wanted[s] += range[s].size();
    const std::size_t room = wanted[s] == 0 ? 0 : wanted[s] + wanted[s] / 3 + 1;
    base->shard_begin_[s + 1] = base->shard_begin_[s] + room;
  }
  base->slots_.assign(base->shard_begin_[kShards], kEmptySlot);
  parallel::for_each_index_parallel(team, kShards, [&](std::size_t s) {
    if (wanted[s] == 0) return;
    const std::span<Slot> slots =
        std::span<Slot>(base->slots_).subspan(base->shard_begin_[s], base->shard_begin_[s + 1] - base->shard_begin_[s]);
    for (const auto& range : by_shard) {
      const std::vector<Candidate>& listed = range[s];
      for (std::size_t j = 0; j < listed.size(); ++j) {
        // The slots outgrow the caches: the first slot of a later placement is asked for ahead.
        if (j + kMemberPlacementLookahead < listed.size()) {
          __builtin_prefetch(&slots[start_of(listed[j + kMemberPlacementLookahead].hash, slots.size())], 1);
        }
        const Candidate& candidate = listed[j];
        const StrView text = base->column_.text_at(candidate.row);
        Slot& found = slots[base->probe(candidate.hash, text.text())];
        if (found.node != kEmpty) continue;
        found = slot_of(candidate.hash, candidate.row, candidate.node, text.text());
        ++entered[s];
      }
    }
  });
  for (const std::size_t n : wanted) built.entered += n;
  for (const std::size_t n : entered) base->size_ += n;
  built.base = std::move(base);
  return built;
}

std::string_view TextIdUnion::text_of(const Slot& slot) const {
  if (slot.length != kLongText) return std::string_view(slot.bytes.data(), slot.length);
  LongRef ref;
  std::memcpy(&ref.base, slot.bytes.data(), sizeof ref.base);
  std::memcpy(&ref.row, slot.bytes.data() + 1, sizeof ref.row);
  return bases_[ref.base]->column_.text_at(ref.row).text();
}

std::size_t TextIdUnion::probe(std::uint64_t hash, std::string_view text) const {
  const auto tag = static_cast<std::uint32_t>(hash);
  const std::size_t mask = slots_.size() - 1;
  // Invariant: the table keeps empty slots (its capacity exceeds its texts), so each probe ends.
  for (std::size_t at = start_of(hash);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.node == kEmpty) return at;
    if (slot.tag != tag) continue;
    if (slot.length != kLongText ? std::string_view(slot.bytes.data(), slot.length) == text
                                 : text.size() > kInlineBytes && text_of(slot) == text)
      return at;
  }
}

std::optional<TextIdUnion> TextIdUnion::build(std::span<const TextIdBase* const> bases, std::uint64_t max_slot_bytes,
                                              parallel::WorkerTeam& team) {
  if (bases.empty() || bases.size() > 255) return std::nullopt;
  std::size_t entries = 0;
  for (const TextIdBase* base : bases) {
    if (base->hash_ != bases.front()->hash_ || base->key_.k0 != bases.front()->key_.k0 ||
        base->key_.k1 != bases.front()->key_.k1)
      return std::nullopt;
    entries += base->size_;
  }
  if (entries >= kEmpty) return std::nullopt;
  TextIdUnion out;
  out.bases_.assign(bases.begin(), bases.end());
  out.hash_ = bases.front()->hash_;
  out.key_ = bases.front()->key_;
  // At most four fifths full, so that linear probes stay short.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, entries + entries / 4 + 1));
  if (capacity > max_slot_bytes / sizeof(Slot)) return std::nullopt;
  out.shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  // Hashing is most of a build and the texts hash independently: a window of each base's slots is hashed in
  // pieces side by side, then its texts enter the table one after another. The bases in order, so that a
  // text two of them hold ends with the node of the later one. A window of hashes stays small beside the
  // table, yet amply outweighs a hand-over to the team.
  constexpr std::size_t kWindow = std::size_t{1} << 13;
  constexpr std::size_t kPiece = std::size_t{1} << 10;
  std::vector<std::uint64_t> hashes;
  const Slot empty{0, kEmpty, 0, 0, {}};
  try {
    out.slots_.reserve(capacity);
    hashes.resize(kWindow);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // The table's pages are new: their faults (the kernel clears each page) are most of filling it, so its
  // room is first touched in pieces side by side; the empty slots are then laid over pages already there.
  {
    auto* room = reinterpret_cast<unsigned char*>(out.slots_.data());
    const std::size_t bytes = capacity * sizeof(Slot);
    constexpr std::size_t kTouch = std::size_t{1} << 21;
    parallel::for_each_index_parallel(team, (bytes + kTouch - 1) / kTouch, [&](std::size_t piece) {
      std::memset(room + piece * kTouch, 0xFF, std::min(kTouch, bytes - piece * kTouch));
    });
  }
  out.slots_.assign(capacity, empty);
  const auto held_text = [](const TextIdBase& base, const TextIdBase::Slot& held) {
    return held.length != TextIdBase::kLongText ? std::string_view(held.bytes.data(), held.length)
                                                : base.column_.text_at(held.row).text();
  };
  // The table outgrows the caches: the first slot of a text a few places ahead is asked for before it is
  // placed.
  constexpr std::size_t kLookahead = 16;
  for (std::size_t b = 0; b < bases.size(); ++b) {
    const TextIdBase& base = *bases[b];
    for (std::size_t window = 0; window < base.slots_.size(); window += kWindow) {
      const std::size_t width = std::min(kWindow, base.slots_.size() - window);
      parallel::for_each_index_parallel(team, (width + kPiece - 1) / kPiece, [&](std::size_t piece) {
        const std::size_t end = std::min(width, (piece + 1) * kPiece);
        for (std::size_t j = piece * kPiece; j < end; ++j) {
          const TextIdBase::Slot& held = base.slots_[window + j];
          hashes[j] = held.node == TextIdBase::kEmpty ? 0 : out.hash_(held_text(base, held), out.key_);
        }
      });
      for (std::size_t j = 0; j < width; ++j) {
        if (j + kLookahead < width) __builtin_prefetch(&out.slots_[out.start_of(hashes[j + kLookahead])], 1);
        const TextIdBase::Slot& held = base.slots_[window + j];
        if (held.node == TextIdBase::kEmpty) continue;
        const std::string_view text = held_text(base, held);
        const std::uint64_t hash = hashes[j];
        Slot& slot = out.slots_[out.probe(hash, text)];
        if (slot.node != kEmpty) {
          if (slot.hits != 0xFF) ++slot.hits;
          slot.node = held.node;
          continue;
        }
        slot = Slot{static_cast<std::uint32_t>(hash), held.node, 1, kLongText, {}};
        if (text.size() <= kInlineBytes) {
          slot.length = static_cast<std::uint8_t>(text.size());
          std::copy(text.begin(), text.end(), slot.bytes.begin());
        } else {
          const LongRef ref{static_cast<std::uint8_t>(b), held.row};
          std::memcpy(slot.bytes.data(), &ref.base, sizeof ref.base);
          std::memcpy(slot.bytes.data() + 1, &ref.row, sizeof ref.row);
        }
        ++out.size_;
      }
    }
  }
  return out;
}

void TextIdUnion::find_each(std::span<const std::string_view> texts, std::span<std::uint8_t> hits,
                            std::span<std::optional<std::uint32_t>> nodes) const {
  constexpr std::size_t kRun = 16;
  std::array<std::uint64_t, kRun> hashes{};
  for (std::size_t begin = 0; begin < texts.size(); begin += kRun) {
    const std::size_t end = std::min(texts.size(), begin + kRun);
    // A run's slots are asked for before any is probed, so that its misses overlap.
    for (std::size_t i = begin; i < end; ++i) {
      if (!TextIdBase::may_hold(texts[i])) continue;
      hashes[i - begin] = hash_(texts[i], key_);
      __builtin_prefetch(&slots_[start_of(hashes[i - begin])]);
    }
    for (std::size_t i = begin; i < end; ++i) {
      hits[i] = 0;
      nodes[i] = std::nullopt;
      if (!TextIdBase::may_hold(texts[i])) continue;
      const Slot& slot = slots_[probe(hashes[i - begin], texts[i])];
      if (slot.node == kEmpty) continue;
      hits[i] = slot.hits;
      nodes[i] = slot.node;
    }
  }
}

}  // namespace tessel::graph::dir_graph
