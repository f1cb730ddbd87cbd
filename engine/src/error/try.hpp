#pragma once

#include <expected>
#include <utility>

// TESSEL_TRY(step) hands the failure of a std::expected<T, E> step, unchanged, to the caller: it returns
// std::unexpected(error) from the enclosing function, whose error type must be constructible from E. On
// success it yields the step's value (moved out), so `auto x = TESSEL_TRY(read());` binds a value and
// `TESSEL_TRY(check());` only checks a std::expected<void, E>. A step whose error must change type says so
// where it is called, by wrapping the step in a function that converts its error.
//
// Early return out of an expression needs a macro, and yielding a value needs a statement expression (a g++
// and clang extension): with it one name serves both binding and checking, where a standard macro would need
// one form per use and would leak a helper variable into the caller's scope.
#define TESSEL_TRY(step)                                                                   \
  ({                                                                                       \
    auto tessel_try_result_ = (step);                                                      \
    if (!tessel_try_result_) return std::unexpected(std::move(tessel_try_result_).error()); \
    *std::move(tessel_try_result_);                                                        \
  })
