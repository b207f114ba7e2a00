// tests/support/dosbox.cpp: DOSBox started headless on a batch file, and how it ended.
#include "tests/support/dosbox.h"

#include <filesystem>

namespace support {

// Runs DOS programs in DOSBox with no display or sound and reports how the run ended. RunDosBox
// writes a configuration into a temporary home and RUN.BAT onto the caller's drive, then joins
// wrapper, time limit, dosbox and its -c commands into one command for RunToEnd.
bool DosBoxAvailable() {
  return Succeeds({"sh", "-c", "command -v dosbox"});
}

std::string DosProgramPath(const std::string& name) {
  return std::string(RIVETON_DOS_DIRECTORY) + "/" + name;
}

std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

DosBoxEnded RunDosBox(const TempDir& drive, const DosBoxRun& run) {
  TempDir home;  // DOSBox keeps its own files under HOME; not the user's
  // A wrapper such as setpriv may run DOSBox as another user, who must still reach this directory
  // and write in it.
  std::filesystem::permissions(home.Path(), std::filesystem::perms::all);
  home.Write("dosbox.conf",
             "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
             "[cpu]\ncycles=max\n[dos]\n");
  std::filesystem::permissions(home.Path() / "dosbox.conf", std::filesystem::perms::all);
  std::vector<std::string> batch = run.batch;
  batch.push_back("EXIT");
  drive.Write("RUN.BAT", DosLines(batch));

  Command command;
  command.arguments = run.wrapper;
  command.arguments.insert(
      command.arguments.end(),
      {"timeout", std::to_string(static_cast<int>(run.timeoutSeconds)), "dosbox", "-conf",
       home / "dosbox.conf", "-c", "mount c \"" + drive.Path().string() + "\""});
  // "D:/data" is cut at fixed places into the letter D and the path /data, giving mount D "/data".
  for (const std::string& mount : run.extraMounts) {
    command.arguments.insert(command.arguments.end(), {"-c", "mount " + mount.substr(0, 1) + " \"" +
                                                                 mount.substr(2) + "\""});
  }
  for (const std::string& line : run.setup)
    command.arguments.insert(command.arguments.end(), {"-c", line});
  // DOSBox takes its -c commands in order, so the batch starts only after the mounts and setup.
  command.arguments.insert(command.arguments.end(), {"-c", "c:", "-c", "RUN.BAT", "-c", "exit"});
  command.extraEnvironment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                              "HOME=" + home.Path().string()};
  // The inner timeout strikes first: at 60 seconds, against 70 here.
  command.timeoutSeconds = run.timeoutSeconds + 10;

  DosBoxEnded result;
  result.ended = RunToEnd(command);
  result.exitToError =
      (result.ended.output + result.ended.errors).find("Exit to error") != std::string::npos;
  return result;
}

}  // namespace support
