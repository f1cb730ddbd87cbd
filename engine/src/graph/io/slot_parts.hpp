#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/io/slot_runs.hpp"
#include "graph/parallel/parallel_for.hpp"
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

struct MeasuredSlots {
  std::vector<SlotRun> runs;
  // Where the measuring stopped: at `slot_limit`, at `bytes_end`, or at the first slot no reader measured.
  std::size_t end_slot = 0;
  std::size_t end_pos = 0;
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
// noting the first starts it met. Then the calling thread joins the parts in order: the true walk reaches a
// part at the first slot start in it; when that is one of the starts the part's thread met, the part's count
// from there is the true count (measuring is a function of the start alone), and otherwise that part is
// walked again by the walker itself. So the runs are exactly those a walk from `pos` finds, wherever the
// guesses went wrong, and a damaged payload ends them where the walk would end.
//
// `walker` is a SlotRuns walker: `has_byte_at` and `measure`, which may intern the names it reads. A part's
// thread measures with `make_measurer(bytes)`, whose `measure(pos)` answers the end of a slot from its layout
// alone (with names already met, interning nothing), or nullopt where the walker must decide. Bytes may
// still be arriving: `bytes_until(end)` answers the bytes arrived once there are `end` of them or no more
// will come, from any thread; a part's thread measures only on those, so a slot cut off there is left to
// the walker. No slot ends beyond `bytes_end`.
template <class Walker, class BytesUntil, class MakeMeasurer>
MeasuredSlots measure_slots_in_parts(std::size_t pos, std::size_t bytes_end, std::size_t slot_limit, Walker& walker,
                                     BytesUntil bytes_until, MakeMeasurer make_measurer, parallel::WorkerTeam& team,
                                     const SlotPartsShape& shape = {}) {
  using slot_parts_detail::Part;
  MeasuredSlots out;
  const std::size_t first_pos = pos;
  std::size_t slot = 0;
  // Walks from `pos` with the walker until `stop` (a byte position), `slots_at_most` more slots, the limit or a
  // slot it cannot measure.
  const auto walk_to = [&](std::size_t stop, std::size_t slots_at_most) {
    SlotRun run{slot, slot, pos, pos};
    const std::size_t run_limit = slots_at_most >= slot_limit - slot ? slot_limit : slot + slots_at_most;
    WalkEnd end = WalkEnd::Reached;
    while (run.end_pos < stop) {
      if (run.end_slot >= run_limit) {
        end = WalkEnd::Counted;
        break;
      }
      const std::optional<std::size_t> next =
          walker.has_byte_at(run.end_pos) ? walker.measure(run.end_pos) : std::nullopt;
      if (!next) {
        end = WalkEnd::Stopped;
        break;
      }
      run.end_pos = *next;
      // Runs of the walk are cut as a walk in runs cuts them, so that they are decoded side by side too.
      if (++run.end_slot - run.first_slot == kRunSlots) {
        out.runs.push_back(run);
        run = {run.end_slot, run.end_slot, run.end_pos, run.end_pos};
      }
    }
    if (run.end_slot > run.first_slot) out.runs.push_back(run);
    slot = run.end_slot;
    pos = run.end_pos;
    return end;
  };
  const auto finish = [&] {
    out.end_slot = slot;
    out.end_pos = pos;
    return std::move(out);
  };
  // The lead is walked first: it meets the names the parts' threads then know.
  const WalkEnd lead = walk_to(bytes_end, std::max<std::size_t>(shape.lead_slots, 1));
  if (lead != WalkEnd::Counted || slot >= slot_limit) return finish();

  // The bytes the slots left are expected to take, at the lead's bytes per slot, and a little more, so that
  // the last part rather than a walk of its own ends the slots.
  const std::size_t bytes_left = bytes_end - std::min(bytes_end, pos);
  const std::size_t per_slot = std::max<std::size_t>((pos - first_pos + slot - 1) / slot, 1);
  const std::size_t slots_left = slot_limit - slot;
  const std::size_t expected = slots_left > bytes_left / per_slot ? bytes_left : slots_left * per_slot;
  const std::size_t span = std::min(bytes_left, expected + expected / 32 + 64);
  const std::size_t threads = team.helpers() + 1;
  const std::size_t count =
      std::min(threads * shape.parts_per_thread, span / std::max<std::size_t>(shape.min_part_bytes, 1));
  if (count >= 2) {
    std::vector<Part> parts(count);
    for (std::size_t k = 0; k < count; ++k) {
      parts[k].begin = pos + span * k / count;
      parts[k].end = pos + span * (k + 1) / count;
    }
    parallel::for_each_index_parallel(team, count, [&](std::size_t k) {
      const std::size_t wanted = std::min(bytes_end, parts[k].end + kPartTailBytes);
      const std::span<const std::uint8_t> bytes = bytes_until(wanted);
      // Fewer bytes than asked for are all there will be: the slots end with them.
      if (bytes.size() < wanted) parts[k].end = std::min(parts[k].end, bytes.size());
      auto measurer = make_measurer(bytes);
      slot_parts_detail::measure_part(measurer, parts[k]);
    });
    const auto start_in = [&pos](const Part& part) {
      return static_cast<std::size_t>(std::find(part.starts.begin(), part.starts.begin() + part.kept, pos) -
                                      part.starts.begin());
    };
    for (const Part& part : parts) {
      if (pos >= part.end) continue;
      std::size_t from = start_in(part);
      // A guess that went wrong meets the true walk within a few slots: the walk steps on until it does.
      for (std::size_t step = 0;
           part.whole && from == part.kept && part.kept > 0 && pos < part.starts[part.kept - 1] && step < kKeptStarts;
           ++step) {
        if (walk_to(pos + 1, 1) != WalkEnd::Reached) return finish();
        from = start_in(part);
      }
      if (part.whole && from < part.kept && part.count - from <= slot_limit - slot) {
        out.runs.push_back({slot, slot + part.count - from, pos, part.end_pos});
        slot += part.count - from;
        pos = part.end_pos;
        continue;
      }
      if (walk_to(part.end, slot_limit) != WalkEnd::Reached) return finish();
    }
  }
  walk_to(bytes_end, slot_limit);
  return finish();
}

}  // namespace tessel::graph::io
