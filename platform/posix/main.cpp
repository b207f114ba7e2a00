// platform/posix/main.cpp: the process entry of the Linux program.
#include "platform/platform.h"
#include "platform/posix/host.h"

int main(int argc, char** argv) {
  platform::posix::StartHost(argc, argv);
  RivetonMain();
  platform::EndProcess(0);
}
