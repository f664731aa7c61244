// Errors as values. An Error carries a message and an optional wrapped cause.
// Sentinel errors (ErrPostNotFound, ...) are ordinary Error objects defined
// once; copies share identity, so Is() finds a sentinel anywhere in a chain
// of wrapped errors even when two sentinels have the same text.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace lv {

class Error {
 public:
  // A new, distinct error with the given text.
  explicit Error(std::string message);

  // "context: cause" with the cause kept inspectable through Is().
  static Error Wrap(std::string_view context, const Error& cause);

  // An error with its own text that still Is() `kind`: a store reports the
  // driver's text while callers test for the kind (unique violation, ...).
  static Error Kind(std::string message, const Error& kind);

  const std::string& message() const { return node_->message; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return node_->cause.get(); }

  // True when this error, or any error it wraps, is `target` itself.
  bool Is(const Error& target) const;

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

inline bool Is(const Error& err, const Error& target) { return err.Is(target); }

// A value or the error that prevented it. [[nodiscard]]: a dropped Result is
// a dropped error, so it does not compile; a caller that truly does not care
// says so with (void) and a comment.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
  Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
};

// Shorthands for the failure side of a Result.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(const Error& err) { return std::unexpected<Error>(err); }
inline std::unexpected<Error> Fail(std::string_view context, const Error& cause) {
  return std::unexpected<Error>(Error::Wrap(context, cause));
}

}  // namespace lv
