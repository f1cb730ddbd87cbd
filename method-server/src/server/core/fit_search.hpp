#pragma once

#include <cstdint>
#include <functional>

// The search a response budget runs for its largest preview: candidates are numbered by steps of their excerpt
// budget, each costs a walk of what it would show, and a candidate's size grows with its step, nearly in
// proportion, with plateaus where a step adds no whole element.
namespace ferrule::core {

// The largest step in [0, top] whose candidate is at most `budget` bytes, given that step 0 fits with
// `size_at_zero` bytes; the first probe is aimed as if each step added `bytes_per_step` bytes (at least 1), the
// later ones along the sizes measured. `measure(step)` builds that step's candidate and answers its size, exact up to four
// budgets (past them, any larger number); the search asks it only for steps in (0, top], each at most once,
// and every step it asks for after a fitting one is larger, so the last fitting candidate measured is the
// answer's. On sizes that grow with the step this is the step a bisection of [0, top] finds; where they do not,
// it is still a step that fits.
std::uint64_t largest_fitting_step(std::uint64_t top, std::uint64_t budget, std::uint64_t size_at_zero,
                                   std::uint64_t bytes_per_step,
                                   const std::function<std::uint64_t(std::uint64_t)>& measure);

}  // namespace ferrule::core
