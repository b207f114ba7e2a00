// tests/support/file_probe.cpp: a small program that drives the file services on the
// real Linux back end, so that tests can run them under real faults (strace fault
// injection, a full tmpfs, a read-only mount, resource limits), and the services the
// personaliser does not call, on the real terminal.
//
//   riveton_file_probe STEP...   with each STEP one of
//     open-in N PATH | open-out N PATH | open-replace N PATH (read first) | close N
//     readline N | eof N | write N TEXT | writeline N TEXT | fill N COUNT
//     remove NAME | check-remove NAME | time | date | mark TEXT | hold SECONDS
//     poll (a key if one waits) | poll-until-key
//     lock-read PATH | lock-write PATH   (a lock on the whole file as another program,
//                                          Samba or Wine, takes it: not through the services)
//
// Each step that gives something prints a line; a failure prints
// "failure NUMBER in PLACE" and ends the run, as the program's own trap does.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/console.h"
#include "platform/posix/host.h"
#include "services/clock_text.h"
#include "services/console.h"
#include "services/failure.h"
#include "services/file_removal.h"
#include "services/line_input.h"
#include "services/line_output.h"
#include "services/program_end.h"
#include "services/program_start.h"

namespace {

int argumentCount = 0;
char** arguments = nullptr;

services::Text TextOf(const char* bytes) {
  return services::Text{bytes, static_cast<int>(std::strlen(bytes))};
}

void Print(const std::string& line) {
  services::PrintLine(services::Text{line.data(), static_cast<int>(line.size())});
}

std::string Escaped(services::Text text) {
  std::string shown;
  for (int i = 0; i < text.length; ++i) {
    unsigned char byte = text.ByteAt(i);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      shown += hex;
    }
  }
  return shown;
}

void ProbeTrap() {
  services::RunFailure failure = services::CurrentRunFailure();
  Print("failure " + std::to_string(failure.number) + " in " +
        (failure.place ? failure.place : "?"));
  services::EndProgram();
}

void RunSteps() {
  services::SetErrorTrap(ProbeTrap);
  for (int i = 1; i < argumentCount;) {
    std::string step = arguments[i++];
    auto next = [&]() -> const char* { return i < argumentCount ? arguments[i++] : ""; };
    if (step == "open-in") {
      int number = std::atoi(next());
      services::OpenForInput(TextOf(next()), number);
    } else if (step == "open-out") {
      int number = std::atoi(next());
      services::OpenForOutput(TextOf(next()), number);
    } else if (step == "open-replace") {
      int number = std::atoi(next());
      services::OpenForReplacement(TextOf(next()), number);
    } else if (step == "close") {
      services::CloseFile(std::atoi(next()));
    } else if (step == "readline") {
      Print("line " + Escaped(services::ReadLine(std::atoi(next()))));
    } else if (step == "eof") {
      Print(services::AtEndOfFile(std::atoi(next())) ? "eof yes" : "eof no");
    } else if (step == "write") {
      int number = std::atoi(next());
      services::WriteText(number, TextOf(next()));
    } else if (step == "writeline") {
      int number = std::atoi(next());
      services::WriteLine(number, TextOf(next()));
    } else if (step == "fill") {
      int number = std::atoi(next());
      for (int count = std::atoi(next()); count > 0; --count)
        services::WriteText(number, TextOf("x"));
    } else if (step == "remove") {
      services::RemoveFiles(TextOf(next()));
    } else if (step == "check-remove") {
      services::CheckRemoveFiles(TextOf(next()));
    } else if (step == "time") {
      Print("time " + Escaped(services::TimeText()));
    } else if (step == "date") {
      Print("date " + Escaped(services::DateText()));
    } else if (step == "poll") {
      Print("poll " + Escaped(services::PollKey()));
    } else if (step == "poll-until-key") {
      services::Text key{};
      while ((key = services::PollKey()).IsEmpty()) platform::PauseMilliseconds(10);
      Print("key " + Escaped(key));
    } else if (step == "mark") {
      Print(next());
    } else if (step == "lock-read" || step == "lock-write") {
      bool writing = step == "lock-write";
      int fd = open(next(), writing ? O_RDWR : O_RDONLY);
      struct flock lock {};
      lock.l_type = writing ? F_WRLCK : F_RDLCK;
      lock.l_whence = SEEK_SET;
      Print(fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? "locked" : "not locked");
    } else if (step == "hold") {
      Print("holding");
      platform::posix::FlushStandardOutput();  // seen while the probe holds still
      sleep(static_cast<unsigned>(std::atoi(next())));
    } else {
      Print("unknown step " + step);
      break;
    }
  }
  Print("done");
  services::EndProgram();
}

}  // namespace

int main(int argc, char** argv) {
  argumentCount = argc;
  arguments = argv;
  platform::posix::StartHost(1, argv);  // the steps are the probe's, not the program's line
  services::RunProgram(RunSteps);
}
