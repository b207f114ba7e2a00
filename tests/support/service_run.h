// tests/support/service_run.h: runs services as a program does, under a trap that
// records the failure, on the in-memory console.
#pragma once

#include <functional>
#include <string>

#include "services/error_numbers.h"
#include "services/text.h"

namespace support {

struct ServiceRun {
  services::ErrorNumber failure = 0;  // 0 when the body ran to its end
  std::string place;
};

// Runs `body` after the services' start; a failure ends it at the trap. Locals of
// `body` with destructors must live outside it: a failure leaves its frame for good.
ServiceRun RunServices(const std::function<void()>& body);

services::Text AsText(const std::string& bytes);
std::string AsString(services::Text text);

}  // namespace support
