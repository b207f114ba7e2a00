// tests/support/file_steps.h: the step of a back end that each file operation of the
// services goes through, for the tables that follow a host's error codes on to the
// numbers its users see.
#pragma once

#include "platform/common/file_steps.h"
#include "services/file_conditions.h"

namespace support {

constexpr platform::common::FileStep StepOf(services::FileOperation operation) {
  using platform::common::FileStep;
  using services::FileOperation;
  switch (operation) {
    case FileOperation::OpeningForReading:
    case FileOperation::OpeningForWriting:
    case FileOperation::ReopeningCreated:
      return FileStep::Opening;
    case FileOperation::Creating:
      return FileStep::Creating;
    case FileOperation::Reading:
    case FileOperation::Writing:
      return FileStep::Transferring;
    case FileOperation::Closing:
      return FileStep::Closing;
    case FileOperation::Searching:
      return FileStep::Searching;
    case FileOperation::Removing:
      return FileStep::Removing;
  }
  return FileStep::Opening;
}

// The number a user sees for the host's error code in the operation, the code read as
// `conditionOf` reads it.
template <typename Error>
int NumberFor(platform::FileCondition (*conditionOf)(Error, platform::common::FileStep),
              Error error, services::FileOperation operation) {
  return services::ErrorNumberFor(operation, conditionOf(error, StepOf(operation)), false);
}

}  // namespace support
