/*
 * Gives every layer one way to report failure without exceptions. A failing function builds an
 * Error through one of the named makers and returns it through Fail. The caller tests the Result
 * and either reads the value or passes the same Error on.
 */
#pragma once
// Errors are values: every operation that can fail returns Result<T>.
#include <expected>
#include <string>
#include <utility>

namespace spa {

enum class ErrorKind { kNotFound, kDatabase, kValidation, kRemote, kConflict, kInternal };

// An Error made without a kind counts as kInternal. Equality compares both kind and message.
struct Error {
  ErrorKind kind = ErrorKind::kInternal;
  // The text terminals show as it stands.
  std::string message;

  static Error NotFound(std::string m) { return {ErrorKind::kNotFound, std::move(m)}; }
  static Error Database(std::string m) { return {ErrorKind::kDatabase, std::move(m)}; }
  static Error Validation(std::string m) { return {ErrorKind::kValidation, std::move(m)}; }
  static Error Remote(std::string m) { return {ErrorKind::kRemote, std::move(m)}; }
  static Error Conflict(std::string m) { return {ErrorKind::kConflict, std::move(m)}; }
  static Error Internal(std::string m) { return {ErrorKind::kInternal, std::move(m)}; }

  bool IsNotFound() const { return kind == ErrorKind::kNotFound; }
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// The return type names no T, so the one function converts to whichever Result<T> the caller
// returns.
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace spa
