/*
 * Builds IoError values from an errno number or an interner collision and gives each kind its
 * printable name.
 */
#include "error/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace tessel::error {

std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::AlreadyExists: return "AlreadyExists";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
    case IoErrorKind::Other: return "Other";
  }
  // Reached only if `kind` holds a value that is no enumerator, such as one cast from an integer.
  return "Other";
}

IoError IoError::from_errno(int errno_value) {
  // An errno value not tested below stays Other, but its number survives in the message: on Linux,
  // ENOSPC ends in "(os error 28)".
  IoErrorKind kind = IoErrorKind::Other;
  if (errno_value == ENOENT) kind = IoErrorKind::NotFound;
  if (errno_value == EACCES || errno_value == EPERM) kind = IoErrorKind::PermissionDenied;
  if (errno_value == EEXIST) kind = IoErrorKind::AlreadyExists;
  if (errno_value == EINVAL) kind = IoErrorKind::InvalidInput;
  return IoError{kind, std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")", {}};
}

IoError IoError::from_collision(error::InternerCollision collision) {
  // The text must be built before `collision` is moved into the shared cause, since the move may
  // leave its names empty.
  std::string message = collision.message();
  return IoError{IoErrorKind::InvalidData, std::move(message),
                 std::make_shared<const error::InternerCollision>(std::move(collision))};
}

}  // namespace tessel::error
