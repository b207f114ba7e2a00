// platform/posix/host.h: the Linux back end's start-up, called by main.
#pragma once

namespace platform::posix {

// Reads the command line, installs the handlers of the fault signals and takes the
// terminal over.
void StartHost(int argc, char** argv);

}  // namespace platform::posix
