#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/interner_collision.hpp"

namespace tessel::error {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  OutOfMemory,
  Other,
};

std::string_view io_error_kind_name(IoErrorKind kind);

// An input/output failure: its kind, its message and, when a reader refused a file's content because two
// names collided, that collision as the cause (the message is then the collision's text).
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;
  std::shared_ptr<const error::InternerCollision> collision;

  // The operating system's error for an errno value: "<description> (os error <n>)".
  static IoError from_errno(int errno_value);
  static IoError from_collision(error::InternerCollision collision);
};

}  // namespace tessel::error
