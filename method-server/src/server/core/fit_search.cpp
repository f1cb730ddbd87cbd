#include "server/core/fit_search.hpp"

#include <algorithm>
#include <optional>

namespace ferrule::core {

// A probe goes where the line through the last two measured sizes meets the budget (a secant, kept inside the
// bracket of the largest step known to fit and the smallest known not to); after two aimed probes in a row that
// did not halve the bracket, the next one halves it, so no search takes much more than three times a
// bisection's probes, and most take about half of them.
std::uint64_t largest_fitting_step(std::uint64_t top, std::uint64_t budget, std::uint64_t size_at_zero,
                                   std::uint64_t bytes_per_step,
                                   const std::function<std::uint64_t(std::uint64_t)>& measure) {
  struct Measured {
    std::uint64_t step;
    std::uint64_t size;
  };
  std::uint64_t fit_step = 0;
  std::uint64_t fit_size = size_at_zero;
  std::uint64_t over_step = top + 1;  // past the range: never measured
  Measured previous{0, size_at_zero};
  std::optional<Measured> last;  // none before the first probe
  int short_probes = 0;
  while (over_step - fit_step > 1) {
    const std::uint64_t gap = over_step - fit_step;
    const bool bisect = short_probes >= 2;
    std::uint64_t probe = fit_step + gap / 2;
    if (!bisect) {
      // Before any probe, the aim is as if each step cost the caller's `bytes_per_step`; after, along the line
      // through the last two sizes, where that line rises.
      long double target = static_cast<long double>(fit_step) +
                           static_cast<long double>(budget - fit_size) /
                               static_cast<long double>(std::max<std::uint64_t>(bytes_per_step, 1));
      if (last && last->step != previous.step && (last->size > previous.size) == (last->step > previous.step)) {
        const long double slope = (static_cast<long double>(last->size) - static_cast<long double>(previous.size)) /
                                  (static_cast<long double>(last->step) - static_cast<long double>(previous.step));
        target = static_cast<long double>(last->step) +
                 (static_cast<long double>(budget) - static_cast<long double>(last->size)) / slope;
      }
      probe = static_cast<std::uint64_t>(std::clamp(target, static_cast<long double>(fit_step + 1),
                                                    static_cast<long double>(over_step - 1)));
    }
    const std::uint64_t size = measure(probe);
    if (size <= budget) {
      fit_step = probe;
      fit_size = size;
    } else {
      over_step = probe;
    }
    short_probes = last.has_value() && !bisect && over_step - fit_step > gap / 2 ? short_probes + 1 : 0;
    if (last) previous = *last;
    last = Measured{probe, size};
  }
  return fit_step;
}

}  // namespace ferrule::core
