// tests/support/dosbox.h: DOSBox as a real DOS for end-to-end tests: a batch file run
// headless, with the test's directory as drive C:, under a timeout.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace support {

struct DosBoxRun {
  std::vector<std::string> batch;        // the lines of RUN.BAT; EXIT is added
  std::vector<std::string> setup;        // DOSBox commands before it (ver set, imgmount)
  std::vector<std::string> wrapper;      // a command in front of dosbox (setpriv ...)
  std::vector<std::string> extraMounts;  // "D /path" pairs as "D:/path"
  double timeoutSeconds = 60;
};

struct DosBoxEnded {
  Ended ended;
  bool exitToError = false;  // DOSBox met a call it does not handle
};

bool DosBoxAvailable();

// The DOS programs of the build: RIVETON.COM, RIVFAULT.COM, SNAP.COM.
std::string DosProgramPath(const std::string& name);

// Runs the batch in DOSBox with `drive` as C:.
DosBoxEnded RunDosBox(const TempDir& drive, const DosBoxRun& run);

// A text with DOS line ends.
std::string DosLines(const std::vector<std::string>& lines);

}  // namespace support
