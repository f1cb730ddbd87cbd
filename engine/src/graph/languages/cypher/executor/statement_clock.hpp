#pragma once

#include <mutex>
#include <optional>

#include "datatypes/temporal.hpp"

namespace tessel::graph::languages::cypher::executor {

// The statement's one reading of the UTC system clock, taken on first use, so that every clock function of a
// statement (date(), datetime(), time(), ...) sees the same instant. Rows may be evaluated on several worker
// threads; the reading is taken once under a once-flag and never changes afterwards.
class StatementClock {
 public:
  datatypes::LocalDateTime now_utc() const;

 private:
  mutable std::once_flag taken_;
  mutable datatypes::LocalDateTime reading_;
};

}  // namespace tessel::graph::languages::cypher::executor
