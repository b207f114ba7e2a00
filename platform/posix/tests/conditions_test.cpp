// What errno says after a failed file call on Linux, followed through the platform's
// conditions to the error numbers the services give them: the numbers a Linux user
// sees.
#include "platform/posix/conditions.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "services/file_conditions.h"
#include "tests/support/file_steps.h"

namespace {

using platform::FileCondition;
using platform::posix::ConditionOfError;
using platform::posix::FileStep;
using services::FileOperation;

int NumberFor(int error, FileOperation operation) {
  return support::NumberFor(ConditionOfError, error, operation);
}

TEST(LinuxConditions, EachCodeGivesItsNumberAtEachStep) {
  struct Row {
    const char* name;
    int error;
    int reading;   // opening the reply to read it
    int creating;  // making the new file
    int writing;
    int closing;   // flushing, naming and renaming the new file
    int removing;  // the removal's check
  };
  const Row rows[] = {
      // the code, then its numbers when reading, creating, writing, closing, removing
      {"ENOENT", ENOENT, 53, 53, 75, 75, 53},  // the name is missing (see ConditionAtPath)
      {"ENOTDIR", ENOTDIR, 76, 76, 75, 75, 53},
      {"EACCES", EACCES, 75, 75, 75, 75, 75},
      {"EPERM", EPERM, 75, 75, 75, 75, 75},
      {"EISDIR", EISDIR, 75, 75, 75, 75, 75},
      {"ETXTBSY", ETXTBSY, 75, 75, 75, 75, 75},
      {"EOVERFLOW", EOVERFLOW, 75, 75, 75, 75, 75},  // the runner is no owner there
      {"ELOOP", ELOOP, 53, 53, 75, 75, 53},          // a loop of links leads to no file
      {"EROFS", EROFS, 70, 70, 70, 70, 70},          // a write-protected disk
      {"ENOSPC", ENOSPC, 53, 67, 61, 61, 53},
      {"EDQUOT", EDQUOT, 53, 67, 61, 61, 53},
      {"EFBIG", EFBIG, 53, 67, 61, 61, 53},
      {"EMFILE", EMFILE, 53, 67, 75, 75, 53},
      {"ENFILE", ENFILE, 53, 67, 75, 75, 53},
      {"ENOMEDIUM", ENOMEDIUM, 71, 71, 71, 71, 71},
      {"EMEDIUMTYPE", EMEDIUMTYPE, 72, 72, 72, 72, 72},
      {"ENXIO", ENXIO, 68, 68, 68, 68, 68},
      {"EIO", EIO, 57, 57, 57, 57, 57},
      {"ENOMEM", ENOMEM, 7, 7, 75, 75, 53},
      {"ENAMETOOLONG", ENAMETOOLONG, 64, 64, 64, 64, 64},
      {"EAGAIN", EAGAIN, 70, 70, 70, 70, 70},    // another holder's lock
      {"EDEADLK", EDEADLK, 70, 70, 70, 70, 70},  // a region locked by another holder
      {"unknown", 9999, 53, 67, 75, 75, 53},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NumberFor(row.error, FileOperation::OpeningForReading), row.reading);
    EXPECT_EQ(NumberFor(row.error, FileOperation::Creating), row.creating);
    EXPECT_EQ(NumberFor(row.error, FileOperation::Writing), row.writing);
    EXPECT_EQ(NumberFor(row.error, FileOperation::Closing), row.closing);
    EXPECT_EQ(NumberFor(row.error, FileOperation::Removing), row.removing);
  }
}

// A full disk is found only where bytes or a name are taken: a creation finds a full
// directory, a transfer, a flush or a rename a full disk, any other step a refusal.
TEST(LinuxConditions, AFullDiskByStep) {
  for (int error : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(ConditionOfError(error, FileStep::Creating), FileCondition::DirectoryFull);
    EXPECT_EQ(ConditionOfError(error, FileStep::Transferring), FileCondition::DiskFull);
    EXPECT_EQ(ConditionOfError(error, FileStep::Closing), FileCondition::DiskFull);
    EXPECT_EQ(ConditionOfError(error, FileStep::Renaming), FileCondition::DiskFull);
    EXPECT_EQ(ConditionOfError(error, FileStep::Opening), FileCondition::OtherRefusal);
    EXPECT_EQ(ConditionOfError(error, FileStep::Searching), FileCondition::OtherRefusal);
    EXPECT_EQ(ConditionOfError(error, FileStep::Removing), FileCondition::OtherRefusal);
  }
}

}  // namespace
