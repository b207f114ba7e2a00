// tests/support/wine_session.cpp: the Wine session of a test run, as the CTest fixture
// starts and stops it: "start" makes the prefix afresh and starts its persistent
// server, "stop" stops the server. Without Wine both succeed and say so: the tests then
// skip with their own message.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/wine.h"

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: %s start|stop\n", argv[0]);
    return 2;
  }
  std::string reason;
  if (!support::WineReady(&reason)) {
    std::printf("no Wine session: %s\n", reason.c_str());
    return 0;
  }
  if (std::strcmp(argv[1], "stop") == 0) {
    support::StopWineSession();
    return 0;
  }
  std::string errors;
  if (!support::StartWineSession(&errors)) {
    std::fprintf(stderr, "%s\n", errors.c_str());
    return 1;
  }
  return 0;
}
