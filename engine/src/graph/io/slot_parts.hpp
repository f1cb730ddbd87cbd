#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "graph/io/slot_runs.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::io {

// Slots in a row that must measure before a guessed start is taken.
inline constexpr std::size_t kGuessSlots = 8;
// Bytes from a part's start that the guess tries.
inline constexpr std::size_t kGuessBytes = 512;
// Starts a part's thread keeps for the join: a guess that went wrong meets the true walk within a few slots.
inline constexpr std::size_t kKeptStarts = 64;

// Where the parts are cut: the defaults suit a load; tests make them small.
struct SlotPartsShape {
  // Slots the walker measures before the parts: they meet the names the parts' threads then know.
  std::size_t lead_slots = 1024;
  // Parts smaller than this are not worth a thread.
  std::size_t min_part_bytes = 256 << 10;
  // Parts per thread, so that a thread slowed by the machine holds up little.
  std::size_t parts_per_thread = 4;
};

namespace slot_parts_detail {

// What a part's thread found between its start and `end`.
struct Part {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::array<std::size_t, kKeptStarts> starts{};
  std::size_t kept = 0;
  std::size_t count = 0;
  std::size_t end_pos = 0;
  // Whether the slots measured up to the part's end without a gap.
  bool whole = false;
  // Set by the part's thread once the fields above are written.
  std::atomic<bool> done{false};
};

template <class Measurer>
void measure_part(Measurer& measurer, Part& part) {
  std::size_t at = part.begin;
  const std::size_t last_guess = std::min(part.end, part.begin + kGuessBytes);
  for (; at < last_guess; ++at) {
    std::size_t probe = at;
    std::size_t measured = 0;
    for (; measured < kGuessSlots && probe < part.end; ++measured) {
      const std::optional<std::size_t> next = measurer.measure(probe);
      if (!next) break;
      probe = *next;
    }
    if (measured == kGuessSlots || probe >= part.end) break;
  }
  if (at >= last_guess) return;
  while (at < part.end) {
    if (part.kept < kKeptStarts) part.starts[part.kept++] = at;
    const std::optional<std::size_t> next = measurer.measure(at);
    if (!next) return;
    at = *next;
    ++part.count;
  }
  part.end_pos = at;
  part.whole = true;
}

}  // namespace slot_parts_detail

// Bytes past a part's end that its thread waits for, so that its last slot is whole.
inline constexpr std::size_t kPartTailBytes = 64 << 10;

// Why a walk stopped: it reached the byte it was asked to, it measured as many slots as it was let, or the
// walker could not go on (no byte, or a slot it cannot measure).
enum class WalkEnd { Reached, Counted, Stopped };

// Slots measured in parts of their bytes side by side, instead of by one thread walking them all. A slot's
// end is known only from its start, so a part's first slot is guessed: the first byte from the part's start
// at which a few slots in a row measure. From there the part's thread measures slots up to the part's end,
// noting the first starts it met. The calling thread joins the parts in order as they are measured: the
// true walk reaches a part at the first slot start in it, or within a few slots meets the part's guess; from
// a start the part's thread met, the part's count is the true count (measuring is a function of the start
// alone), and any other part is walked by the walker itself. So the runs are exactly those a walk from `pos`
// finds, wherever the guesses went wrong, and a damaged payload ends them where the walk would end.
//
// `walker` is a SlotRuns walker (`has_byte_at`, and `measure`, which may intern the names it reads), used on
// the calling thread alone. First it walks a lead of slots; then `make_seed()` gives what the parts' threads
// know of it (the names it met), and a part's thread measures with `make_measurer(seed, bytes)`, whose
// `measure(pos)` answers the end of a slot from its layout alone (with names already met, interning
// nothing), or nullopt where the walker must decide. Bytes may still be arriving: `bytes_until(end)` answers
// the bytes arrived once there are `end` of them or no more will come, from any thread; a part's thread
// measures only on those, so a slot cut off there is left to the walker. No slot ends beyond `bytes_end`.
template <class Walker, class BytesUntil, class MakeSeed, class MakeMeasurer>
class SlotParts {
 public:
  using Seed = std::invoke_result_t<MakeSeed&>;

  SlotParts(std::size_t pos, std::size_t bytes_end, std::size_t slot_limit, Walker& walker, BytesUntil bytes_until,
            MakeSeed make_seed, MakeMeasurer make_measurer, unsigned threads, const SlotPartsShape& shape = {})
      : first_pos_(pos), bytes_end_(bytes_end), slot_limit_(slot_limit), walker_(walker),
        bytes_until_(std::move(bytes_until)), make_seed_(std::move(make_seed)), make_measurer_(std::move(make_measurer)),
        threads_(std::max(threads, 1u)), shape_(shape) {}
  SlotParts(const SlotParts&) = delete;
  SlotParts& operator=(const SlotParts&) = delete;

  // The most runs `measure` can publish: the walker's runs of at most kRunSlots slots, and per part a run
  // of its own and the single slots of a walk meeting its guess.
  std::size_t max_runs() const noexcept {
    return slot_limit_ / kRunSlots + 2 + part_count_at_most() * (kKeptStarts + 3);
  }

  // On a helper: measures a part not yet taken, once the lead has cut them; answers whether there was one.
  bool help() {
    for (;;) {
      const int phase = phase_.load(std::memory_order_acquire);
      if (phase == kParts) break;
      if (phase == kNoParts) return false;
      phase_.wait(phase, std::memory_order_acquire);
    }
    return take_and_measure_part();
  }

  // On the calling thread: walks the lead, then joins the parts in order, handing each run to
  // `publish(const SlotRun&)`; answers where the slots stopped.
  template <class Publish>
  SlotRunsOutcome measure(Publish publish) {
    // However the measure ends, the helpers stop waiting for parts and taking them.
    struct StopOnExit {
      SlotParts& parts;
      ~StopOnExit() {
        parts.stopped_.store(true, std::memory_order_relaxed);
        int lead = kLead;
        if (parts.phase_.compare_exchange_strong(lead, kNoParts, std::memory_order_release)) parts.phase_.notify_all();
      }
    } stop_on_exit{*this};
    std::size_t pos = first_pos_;
    std::size_t slot = 0;
    // Walks from `pos` with the walker until `stop` (a byte position), `slots_at_most` more slots, the limit
    // or a slot it cannot measure.
    const auto walk_to = [&](std::size_t stop, std::size_t slots_at_most) {
      SlotRun run{slot, slot, pos, pos};
      const std::size_t run_limit = slots_at_most >= slot_limit_ - slot ? slot_limit_ : slot + slots_at_most;
      WalkEnd end = WalkEnd::Reached;
      while (run.end_pos < stop) {
        if (run.end_slot >= run_limit) {
          end = WalkEnd::Counted;
          break;
        }
        const std::optional<std::size_t> next =
            walker_.has_byte_at(run.end_pos) ? walker_.measure(run.end_pos) : std::nullopt;
        if (!next) {
          end = WalkEnd::Stopped;
          break;
        }
        run.end_pos = *next;
        // Runs of the walk are cut as a walk in runs cuts them, so that they are decoded side by side too.
        if (++run.end_slot - run.first_slot == kRunSlots) {
          publish(run);
          run = {run.end_slot, run.end_slot, run.end_pos, run.end_pos};
        }
      }
      if (run.end_slot > run.first_slot) publish(run);
      slot = run.end_slot;
      pos = run.end_pos;
      return end;
    };
    const auto stopped_at = [&] { return SlotRunsOutcome{slot, pos, std::nullopt}; };

    // The lead meets the names the parts' threads then know.
    const WalkEnd lead = walk_to(bytes_end_, std::max<std::size_t>(shape_.lead_slots, 1));
    if (lead != WalkEnd::Counted || slot >= slot_limit_) return stopped_at();
    cut_parts(pos, slot);
    if (parts_.empty()) {
      phase_.store(kNoParts, std::memory_order_release);
      phase_.notify_all();
      walk_to(bytes_end_, slot_limit_);
      return stopped_at();
    }
    seed_.emplace(make_seed_());
    phase_.store(kParts, std::memory_order_release);
    phase_.notify_all();

    const auto start_in = [&pos](const Part& part) {
      return static_cast<std::size_t>(std::find(part.starts.begin(), part.starts.begin() + part.kept, pos) -
                                      part.starts.begin());
    };
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      await_part(k);
      const Part& part = parts_[k];
      if (pos >= part.end) continue;
      std::size_t from = start_in(part);
      // A guess that went wrong meets the true walk within a few slots: the walk steps on until it does.
      for (std::size_t step = 0;
           part.whole && from == part.kept && part.kept > 0 && pos < part.starts[part.kept - 1] && step < kKeptStarts;
           ++step) {
        if (walk_to(pos + 1, 1) != WalkEnd::Reached) return stopped_at();
        from = start_in(part);
      }
      if (part.whole && from < part.kept && part.count - from <= slot_limit_ - slot) {
        publish(SlotRun{slot, slot + part.count - from, pos, part.end_pos});
        slot += part.count - from;
        pos = part.end_pos;
        continue;
      }
      if (walk_to(part.end, slot_limit_) != WalkEnd::Reached) return stopped_at();
    }
    walk_to(bytes_end_, slot_limit_);
    return stopped_at();
  }

 private:
  using Part = slot_parts_detail::Part;
  static constexpr int kLead = 0;
  static constexpr int kParts = 1;
  static constexpr int kNoParts = 2;

  std::size_t part_count_at_most() const noexcept { return threads_ * shape_.parts_per_thread; }

  // The bytes the slots left after the lead are expected to take, at the lead's bytes per slot, and a little
  // more, so that the last part rather than a walk of its own ends the slots.
  void cut_parts(std::size_t pos, std::size_t slot) {
    const std::size_t bytes_left = bytes_end_ - std::min(bytes_end_, pos);
    const std::size_t per_slot = std::max<std::size_t>((pos - first_pos_ + slot - 1) / slot, 1);
    const std::size_t slots_left = slot_limit_ - slot;
    const std::size_t expected = slots_left > bytes_left / per_slot ? bytes_left : slots_left * per_slot;
    const std::size_t span = std::min(bytes_left, expected + expected / 32 + 64);
    const std::size_t count = std::min(part_count_at_most(), span / std::max<std::size_t>(shape_.min_part_bytes, 1));
    if (count < 2) return;
    parts_ = std::vector<Part>(count);
    for (std::size_t k = 0; k < count; ++k) {
      parts_[k].begin = pos + span * k / count;
      parts_[k].end = pos + span * (k + 1) / count;
    }
  }

  bool take_and_measure_part() {
    if (stopped_.load(std::memory_order_relaxed)) return false;
    const std::size_t k = next_part_.fetch_add(1, std::memory_order_relaxed);
    if (k >= parts_.size()) return false;
    Part& part = parts_[k];
    // A part is done however its measure ends; one that faulted is not whole, and the walker takes it.
    struct DoneOnExit {
      Part& part;
      ~DoneOnExit() {
        part.done.store(true, std::memory_order_release);
        part.done.notify_all();
      }
    } done_on_exit{part};
    const std::size_t wanted = std::min(bytes_end_, part.end + kPartTailBytes);
    const std::span<const std::uint8_t> bytes = bytes_until_(wanted);
    // Fewer bytes than asked for are all there will be: the slots end with them.
    if (bytes.size() < wanted) part.end = std::min(part.end, bytes.size());
    auto measurer = make_measurer_(*seed_, bytes);
    slot_parts_detail::measure_part(measurer, part);
    return true;
  }

  // Waits until part k is measured, measuring parts not yet taken meanwhile.
  void await_part(std::size_t k) {
    while (!parts_[k].done.load(std::memory_order_acquire)) {
      if (!take_and_measure_part()) parts_[k].done.wait(false, std::memory_order_acquire);
    }
  }

  const std::size_t first_pos_;
  const std::size_t bytes_end_;
  const std::size_t slot_limit_;
  Walker& walker_;
  BytesUntil bytes_until_;
  MakeSeed make_seed_;
  MakeMeasurer make_measurer_;
  const std::size_t threads_;
  const SlotPartsShape shape_;
  // Written by the calling thread before it publishes kParts; read by the helpers after.
  std::vector<Part> parts_;
  std::optional<Seed> seed_;
  std::atomic<int> phase_{kLead};
  std::atomic<std::size_t> next_part_{0};
  std::atomic<bool> stopped_{false};
};

}  // namespace tessel::graph::io
