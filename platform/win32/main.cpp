// platform/win32/main.cpp: the process entry of the Windows program. The C run-time
// splits the command line into the arguments.
#include "platform/platform.h"
#include "platform/win32/win32_host.h"

int wmain(int argc, wchar_t** argv) {
  platform::win32::StartHost(argc, argv);
  RivetonMain();
  platform::EndProcess(0);
}
