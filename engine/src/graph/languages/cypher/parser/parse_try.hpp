#pragma once

// Early return of the first parse failure, for parser steps that give ParseResult or ParseStatus: WTRY binds the
// value of a successful step to `var`, WCHECK only checks the step. Both return the failure's message unchanged.
#define WTRY(var, expr_)                                            \
  auto var##_r = (expr_);                                           \
  if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
  auto var = std::move(*var##_r)
#define WCHECK(expr_)                                                   \
  do {                                                                  \
    auto check_r_ = (expr_);                                            \
    if (!check_r_) return std::unexpected(std::move(check_r_.error())); \
  } while (0)
