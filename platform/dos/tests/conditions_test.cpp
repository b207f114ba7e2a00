// What DOS answers a file call, taken to the platform's conditions, in the order the
// services rely on: sharing or lock violations first, then critical errors, then codes.
#include "platform/dos/conditions.h"

#include <gtest/gtest.h>

namespace {

using platform::FileCondition;
using platform::dos::ConditionOf;
using platform::dos::DosOutcome;

DosOutcome Refused(std::uint16_t error, std::uint16_t extended = 0) {
  DosOutcome outcome;
  outcome.carry = true;
  outcome.error = error;
  outcome.extendedError = extended;
  return outcome;
}

DosOutcome Critical(std::uint8_t code, bool carry = true, std::uint16_t extended = 0) {
  DosOutcome outcome;
  outcome.carry = carry;
  outcome.error = 0x53;
  outcome.critical = true;
  outcome.criticalCode = code;
  outcome.extendedError = extended;
  return outcome;
}

TEST(DosConditions, ErrorCodes) {
  struct Case {
    std::uint16_t error;
    FileCondition condition;
  };
  const Case cases[] = {
      {0x02, FileCondition::FileNotFound},     {0x03, FileCondition::PathNotFound},
      {0x04, FileCondition::NoFreeHandle},     {0x05, FileCondition::AccessDenied},
      {0x08, FileCondition::NotEnoughMemory},  {0x0C, FileCondition::AccessDenied},
      {0x0F, FileCondition::InvalidDrive},     {0x14, FileCondition::UnknownUnit},
      {0x1D, FileCondition::WriteFault},       {0x12, FileCondition::NoMoreFiles},
      {0x13, FileCondition::WriteProtected},   {0x15, FileCondition::DriveNotReady},
      {0x1A, FileCondition::UnknownMedia},     {0x1F, FileCondition::DeviceFailure},
      {0x20, FileCondition::SharingViolation}, {0x21, FileCondition::LockViolation},
      {0x52, FileCondition::DirectoryFull},    {0x50, FileCondition::OtherRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ConditionOf(Refused(c.error)), c.condition);
  }
  EXPECT_EQ(ConditionOf(DosOutcome{}), FileCondition::None);
}

TEST(DosConditions, CriticalErrorCodes) {
  struct Case {
    std::uint8_t code;
    FileCondition condition;
  };
  const Case cases[] = {
      {0x00, FileCondition::WriteProtected}, {0x01, FileCondition::UnknownUnit},
      {0x02, FileCondition::DriveNotReady},  {0x03, FileCondition::DeviceFailure},
      {0x04, FileCondition::DeviceFailure},  {0x06, FileCondition::DeviceFailure},
      {0x07, FileCondition::UnknownMedia},   {0x08, FileCondition::DeviceFailure},
      {0x09, FileCondition::OutOfPaper},     {0x0A, FileCondition::WriteFault},
      {0x0B, FileCondition::DeviceFailure},  {0x0C, FileCondition::DeviceFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ConditionOf(Critical(c.code)), c.condition);
  }
}

TEST(DosConditions, TheOrderOfWhatDosReports) {
  // A sharing or lock violation in the extended error comes before anything else.
  EXPECT_EQ(ConditionOf(Refused(0x05, 0x20)), FileCondition::SharingViolation);
  EXPECT_EQ(ConditionOf(Refused(0x05, 0x21)), FileCondition::LockViolation);
  EXPECT_EQ(ConditionOf(Critical(0x02, true, 0x20)), FileCondition::SharingViolation);
  // A critical error comes before the code DOS gives after "fail" (53h).
  EXPECT_EQ(ConditionOf(Critical(0x00)), FileCondition::WriteProtected);
  // Without a critical error, the extended error says more than 53h does.
  EXPECT_EQ(ConditionOf(Refused(0x53, 0x15)), FileCondition::DriveNotReady);
  // On DOS 2 the handler answers "ignore": the call looks done, and still failed.
  EXPECT_EQ(ConditionOf(Critical(0x02, false)), FileCondition::DriveNotReady);
}

}  // namespace
