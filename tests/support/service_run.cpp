// tests/support/service_run.cpp: services run on the in-memory back end, their failure
// caught.
#include "tests/support/service_run.h"

#include "services/failure.h"
#include "services/program_end.h"
#include "tests/support/fake_platform.h"

namespace support {
namespace {

// Runs a callable as a program on the in-memory platform and returns the failure that ended it.
// RunBody and RecordingTrap take no arguments, so the callable and the result pass through these
// two variables; runs must therefore not nest or overlap.
const std::function<void()>* body = nullptr;
ServiceRun result;

void RecordingTrap() {
  result.failure = services::CurrentErrorNumber();
  const char* place = services::CurrentRunFailure().place;
  result.place = place != nullptr ? place : "";
  services::EndProgram();
}

void RunBody() {
  services::SetErrorTrap(RecordingTrap);
  (*body)();
  services::EndProgram();
}

}  // namespace

ServiceRun RunServices(const std::function<void()>& run) {
  // Clears an earlier run's failure, which a run that ends well would not overwrite.
  result = ServiceRun{};
  body = &run;
  fake::RunProgram(RunBody);
  return result;
}

services::Text AsText(const std::string& bytes) {
  return services::Text{bytes.data(), static_cast<int>(bytes.size())};
}

std::string AsString(services::Text text) {
  return std::string(text.data, static_cast<std::size_t>(text.length));
}

}  // namespace support
