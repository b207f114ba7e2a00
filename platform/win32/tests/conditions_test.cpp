// What GetLastError says after a file call, followed through the platform's conditions
// to the error numbers the services give them: the numbers a Windows user sees.
#include "platform/win32/conditions.h"

#include <gtest/gtest.h>

#include "services/file_conditions.h"
#include "tests/support/file_steps.h"

namespace {

using platform::FileCondition;
using platform::win32::ConditionOfError;
using platform::win32::FileStep;
using services::FileOperation;

int NumberFor(std::uint32_t error, FileOperation operation) {
  return support::NumberFor(ConditionOfError, error, operation);
}

TEST(Win32Conditions, OpeningTheReplyForReading) {
  struct Case {
    std::uint32_t error;
    int number;
  };
  const Case cases[] = {
      {2, 53},     // file not found
      {3, 76},     // path not found
      {4, 53},     // no handle free
      {5, 75},     // access denied: a directory, a file the user may not read
      {15, 53},    // no such drive
      {19, 70},    // write-protected
      {21, 71},    // drive not ready
      {26, 72},    // not a DOS disk
      {31, 57},    // general failure
      {32, 70},    // sharing violation
      {33, 70},    // lock violation
      {53, 76},    // network path not found
      {123, 64},   // a name the host cannot take
      {206, 64},   // a name too long for the host
      {8, 7},      // no memory
      {1392, 57},  // a corrupt file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(NumberFor(c.error, FileOperation::OpeningForReading), c.number);
  }
}

TEST(Win32Conditions, AFullDiskByStep) {
  for (std::uint32_t error : {39u, 112u}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(NumberFor(error, FileOperation::Writing), 61);
    EXPECT_EQ(NumberFor(error, FileOperation::Closing), 61);
    EXPECT_EQ(NumberFor(error, FileOperation::Creating), 67);  // the directory takes no entry
    EXPECT_EQ(ConditionOfError(error, FileStep::Renaming), FileCondition::DiskFull);
    EXPECT_EQ(ConditionOfError(error, FileStep::Opening), FileCondition::OtherRefusal);
  }
}

TEST(Win32Conditions, CodesThatDependOnTheStep) {
  // A search that finds nothing, and a lookup of a missing name.
  EXPECT_EQ(ConditionOfError(2, FileStep::Searching), FileCondition::NoMoreFiles);
  EXPECT_EQ(ConditionOfError(18, FileStep::Searching), FileCondition::NoMoreFiles);
  EXPECT_EQ(NumberFor(2, FileOperation::Searching), 53);
  // Only provisional files are created exclusively: one already there is a live run's.
  EXPECT_EQ(ConditionOfError(80, FileStep::Creating), FileCondition::SharingViolation);
  EXPECT_EQ(ConditionOfError(183, FileStep::Creating), FileCondition::SharingViolation);
  EXPECT_EQ(NumberFor(80, FileOperation::Creating), 70);
  EXPECT_EQ(ConditionOfError(80, FileStep::Removing), FileCondition::AccessDenied);
  // The rename comes after every check of access: a refusal there is another holder.
  EXPECT_EQ(ConditionOfError(5, FileStep::Renaming), FileCondition::SharingViolation);
  EXPECT_EQ(NumberFor(5, FileOperation::Removing), 75);
  EXPECT_EQ(NumberFor(5, FileOperation::Creating), 75);
  EXPECT_EQ(NumberFor(82, FileOperation::Creating), 67);  // cannot make the entry
}

TEST(Win32Conditions, DeviceFailuresOfATransfer) {
  struct Case {
    std::uint32_t error;
    FileCondition condition;
    int number;
  };
  const Case cases[] = {
      {19, FileCondition::WriteProtected, 70},  {20, FileCondition::UnknownUnit, 68},
      {21, FileCondition::DriveNotReady, 71},   {1112, FileCondition::DriveNotReady, 71},
      {26, FileCondition::UnknownMedia, 72},    {28, FileCondition::OutOfPaper, 27},
      {29, FileCondition::WriteFault, 25},      {23, FileCondition::DeviceFailure, 57},
      {27, FileCondition::DeviceFailure, 57},   {30, FileCondition::DeviceFailure, 57},
      {1117, FileCondition::DeviceFailure, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ConditionOfError(c.error, FileStep::Transferring), c.condition);
    EXPECT_EQ(NumberFor(c.error, FileOperation::Writing), c.number);
  }
}

TEST(Win32Conditions, AnyOtherCodeIsARefusalOfItsOwn) {
  for (std::uint32_t error : {1u, 6u, 87u, 9999u}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(ConditionOfError(error, FileStep::Opening), FileCondition::OtherRefusal);
  }
  EXPECT_EQ(NumberFor(87, FileOperation::OpeningForReading), 53);
  EXPECT_EQ(NumberFor(87, FileOperation::Writing), 75);
}

}  // namespace
