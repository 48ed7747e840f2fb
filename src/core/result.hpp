#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace tarvuno {

namespace detail {
// One object per kind enum: its address names the enum, so kinds of two subsystems never compare
// equal even when their numbers do.
template <class Kind>
inline constexpr char kind_domain = 0;
}  // namespace detail

// The one error type of the shell. `message` is the whole text a page or a log line sees; the
// kind, when there is one, is a value of a subsystem's own enum. `subject` names what the error
// is about where its kind has a name to carry (the variant a decoder did not know).
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, std::string subject = {})
      : message(std::move(message)), subject(std::move(subject)) {}
  template <class Kind>
  requires std::is_enum_v<Kind> Error(Kind kind, std::string message, std::string subject = {})
      : message(std::move(message)),
        subject(std::move(subject)),
        domain_(&detail::kind_domain<Kind>),
        code_(static_cast<int>(kind)) {}

  template <class Kind>
  requires std::is_enum_v<Kind>
  bool is(Kind kind) const {
    return domain_ == &detail::kind_domain<Kind> && code_ == static_cast<int>(kind);
  }

  bool operator==(const Error&) const = default;

  std::string message;
  std::string subject;

 private:
  const char* domain_ = nullptr;
  int code_ = 0;
};

// A value or the error that stands in its place. Never dropped unread: a caller that has
// nothing to do with a failure says so, with `(void)` and the reason beside it.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

template <class Kind>
requires std::is_enum_v<Kind> std::unexpected<Error> fail(Kind kind, std::string message,
                                                          std::string subject = {}) {
  return std::unexpected(Error(kind, std::move(message), std::move(subject)));
}

}  // namespace tarvuno

// Evaluates a Result expression: on failure the enclosing function returns its error, otherwise
// the whole expression is its value (nothing for Result<void>). A GCC statement expression.
#define TRY(expression)                                               \
  ({                                                                  \
    auto&& tarvuno_try_result_ = (expression);                        \
    if (!tarvuno_try_result_) {                                       \
      return std::unexpected(std::move(tarvuno_try_result_).error()); \
    }                                                                 \
    std::move(tarvuno_try_result_).value();                           \
  })
