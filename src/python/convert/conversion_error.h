// The failure of a conversion of the caller's Python data.
#pragma once

#include <string_view>
#include <utility>
#include <variant>

#include "library/error.h"
#include "python/convert/marshal_error.h"
#include "python/support/pending_error.h"

namespace velloquin::python {

// The library's error for data that does not convert, or an exception of the caller's that
// passes through unchanged (see passes_through).
class ConversionError {
 public:
  ConversionError(ConsumerError error) : failure_(std::move(error)) {}
  ConversionError(PendingError raised) : failure_(std::move(raised)) {}

  // The library's error; nullptr when the caller's own exception passes through.
  const ConsumerError* consumer_error() const { return std::get_if<ConsumerError>(&failure_); }

  // The exception for the caller: the passing one as raised, or the library error's.
  PendingError into_exception() &&;

 private:
  std::variant<ConsumerError, PendingError> failure_;
};

// What a failed conversion of render data says before the conversion's own text.
inline constexpr std::string_view kMarshalPrefix = "could not marshal Python value: ";

// A failed conversion of Python data: its text after `prefix` as a load error, or the
// exception that passes through.
ConversionError conversion_failure(MarshalError error, std::string_view prefix);

}  // namespace velloquin::python
