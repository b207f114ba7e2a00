// platform/dos/dos_file_call_direct.cpp: in the program, a file call is the call.
#include "platform/dos/dos_file_call.h"

namespace platform::dos {

FileCondition DosFileCall(Registers& registers) {
  return PerformDosFileCall(registers);
}

}  // namespace platform::dos
