#pragma once

// The request to end the process with a status, thrown by the program and caught by the
// runtime's top-level handler. It lives below both, so that neither has to know the other.

#include <exception>

namespace Bench {

// Asks the program's top-level handler to end the process with `status`.
class ExitRequest : public std::exception {
 public:
  explicit ExitRequest(int status) noexcept : status_(status) {}
  int status() const noexcept { return status_; }
  const char* what() const noexcept override { return "exit requested"; }

 private:
  int status_;
};

}  // namespace Bench
