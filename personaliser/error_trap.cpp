// personaliser/error_trap.cpp: ErrorTrap and TrapMessages.
#include "personaliser/error_trap.h"

#include "personaliser/identity.h"
#include "services/console.h"
#include "services/failure.h"
#include "services/program_end.h"

namespace personaliser {
namespace {

using services::ErrorNumber;
using services::Text;

struct TrapMessage {
  ErrorNumber number;
  Text line;
};

// The pieces are adjacent literals, so the compiler joins them and the _t at the end of each entry
// applies to the whole line.
#define UNABLE RIVETON_NAME " unable to Continue.  "

// A number without an entry here gets the generic line with the number in it.
constexpr TrapMessage TrapMessages[] = {
    {services::OUT_OF_MEMORY, UNABLE "Insufficient memory."_t},
    {services::FILE_NOT_FOUND, UNABLE "Cannot find file containing Reply text."_t},
    {services::DEVICE_IO_ERROR, UNABLE "Device I/O error."_t},
    {services::DISK_FULL, UNABLE "Disk Full."_t},
    {services::DISK_NOT_READY, UNABLE "Disk Not ready."_t},
    {services::PATH_FILE_ACCESS_ERROR, UNABLE "Path/File access error."_t},
    {services::PATH_NOT_FOUND, UNABLE "Path Not Found."_t},
};

#undef UNABLE

}  // namespace

void ErrorTrap() {
  ErrorNumber number = services::CurrentErrorNumber();
  // Noted before anything is printed, so both ways out below end with the error number as the exit
  // status.
  services::NoteExitStatus(number);
  for (const TrapMessage& message : TrapMessages) {
    if (message.number == number) {
      services::PrintLine(message.line);
      // Does not return, so the generic line is never printed after a line from the table.
      services::EndProgram();
    }
  }
  services::PrintText(GENERIC_FAILURE_PREFIX);
  services::PrintNumber(services::CurrentErrorNumber());
  services::PrintLine(" occurred."_t);
  services::EndProgram();
}

}  // namespace personaliser
