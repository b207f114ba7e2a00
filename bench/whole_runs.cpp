// bench/whole_runs.cpp: times whole runs of riveton against the floor of a safe
// replacement (bench/floor.c: read the reply, write a new file of the personalised
// size, flush it, rename it over the reply, flush the directory), against cp of the
// same file and against an awk program that makes the same output, on generated
// replies of 40, 500 and 50,000 body lines. Prints the medians over repeated runs,
// the ratios of runs made side by side, and the peak resident memory of each.
//
//   riveton_bench RIVETON FLOOR AWK_PROGRAM WORK_DIRECTORY
//   riveton_bench --compare RIVETON_A RIVETON_B WORK_DIRECTORY
//
// The second form times two builds of riveton side by side on the same cases, to tell
// what one difference between them is worth: the medians of each, the median of the
// ratios A/B of the pairs and their middle half.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "riveton_version.h"
#include "tests/support/stamp_line.h"

namespace {

struct Sample {
  double milliseconds;
  long peakKilobytes;
};

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Everything written to the work directory's file system is on the disk: a run that
// flushes its file then writes only its own bytes, and not those the copies, cp and
// awk left waiting before it (a journal's commit takes every file's waiting data).
std::string settledDirectory;
void Settle() {
  int fd = open(settledDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

// One whole run of the command, standard output into `output` (or /dev/null).
Sample RunOnce(const std::vector<std::string>& arguments, const std::string& output = "/dev/null") {
  Settle();
  double started = Now();
  pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: nothing is cleared
    int in = open("/dev/null", O_RDONLY);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    setenv("LC_ALL", "C", 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double ended = Now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", arguments[0].c_str());
    std::exit(1);
  }
  return Sample{ended - started, usage.ru_maxrss};
}

void Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

std::string Reply(int bodyLines) {
  std::string subject = "Subj: Winter swap meet plans";
  subject.resize(37, ' ');
  std::string bytes = " " + std::string(74, '=') +
                      "\r\n BBS: HARBOUR LIGHTS BBS\r\nDate: 12-18-2026 21:14\r\n" +
                      "From: DANA WEBB\r\n  To: ALL\r\n" + subject + "Conf: RADIO HOBBYISTS\r\n " +
                      std::string(74, '-') + "\r\n";
  for (int i = 1; i <= bodyLines; ++i) {
    bytes +=
        "Line " + std::to_string(i) + " of the reply, with enough words in it to fill a row.\r\n";
  }
  return bytes;
}

struct Measured {
  double median;
  long peak;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Measured Summary(const std::vector<Sample>& samples) {
  std::vector<double> times;
  long peak = 0;
  for (const Sample& sample : samples) {
    times.push_back(sample.milliseconds);
    peak = std::max(peak, sample.peakKilobytes);
  }
  return Measured{Median(times), peak};
}

// The median of the ratios of runs made side by side, pair by pair: the machine's
// drift over the measurement falls on both sides of each pair.
double PairedRatio(const std::vector<Sample>& a, const std::vector<Sample>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i)
    ratios.push_back(a[i].milliseconds / b[i].milliseconds);
  return Median(ratios);
}

// The two runs of a pair, first and second by turns, so that what ran before a pair
// weighs on both alike.
template <typename First, typename Second>
void RunPair(int run, const First& first, const Second& second) {
  if (run % 2 == 0) {
    first();
    second();
  } else {
    second();
    first();
  }
}

long SizeOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<long>(in.tellg());
}

// The ratio at the quantile of the ratios of the pairs.
double RatioAt(const std::vector<Sample>& a, const std::vector<Sample>& b, double quantile) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i)
    ratios.push_back(a[i].milliseconds / b[i].milliseconds);
  std::sort(ratios.begin(), ratios.end());
  return ratios[static_cast<std::size_t>(quantile * static_cast<double>(ratios.size() - 1))];
}

int Compare(const std::string& first, const std::string& second, const std::string& work) {
  settledDirectory = work;
  const std::string pristine = work + "/pristine.msg";
  const std::string reply = work + "/REPLY.MSG";
  std::printf("%-11s %9s %9s  %7s  %15s  %8s %8s\n", "body lines", "A", "B", "A/B", "middle half",
              "KB A", "KB B");
  for (int lines : {40, 500, 50000}) {
    std::ofstream(pristine, std::ios::binary) << Reply(lines);
    // RIVETON_COMPARE_PAIRS more pairs for a finer median (the runs of 50,000 lines a
    // fifth as many).
    const char* asked = std::getenv("RIVETON_COMPARE_PAIRS");
    int pairs = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 401;
    int runs = lines >= 50000 ? pairs / 5 + 1 : pairs;
    std::vector<Sample> a, b;
    for (int run = 0; run < runs; ++run) {
      auto runFirst = [&] {
        Copy(pristine, reply);
        a.push_back(RunOnce({first, reply}));
      };
      auto runSecond = [&] {
        Copy(pristine, reply);
        b.push_back(RunOnce({second, reply}));
      };
      RunPair(run, runFirst, runSecond);
    }
    std::printf("%-11d %7.3fms %7.3fms  %7.3f  %7.3f-%7.3f  %8ld %8ld\n", lines, Summary(a).median,
                Summary(b).median, PairedRatio(a, b), RatioAt(a, b, 0.25), RatioAt(a, b, 0.75),
                Summary(a).peak, Summary(b).peak);
  }
  unlink(pristine.c_str());
  unlink(reply.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--compare") return Compare(argv[2], argv[3], argv[4]);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s RIVETON FLOOR AWK_PROGRAM WORK_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string riveton = argv[1];
  const std::string floorPeer = argv[2];
  const std::string awkProgram = argv[3];
  const std::string work = argv[4];
  settledDirectory = work;
  const std::string pristine = work + "/pristine.msg";
  const std::string reply = work + "/REPLY.MSG";
  const std::string floorReply = work + "/FLOOR.MSG";
  const std::string copy = work + "/copy.msg";
  const std::string awkOutput = work + "/awk.msg";
  // The stamp line up to its time, and the forms of the time and the date, for awk.
  const std::string stampStart = stamp::START + RIVETON_VERSION_TEXT + stamp::AFTER_VERSION;

  std::printf("%-11s %9s %9s %9s %9s  %7s %7s %7s  %8s %8s %8s\n", "body lines", "riveton", "floor",
              "cp", "awk", "r/floor", "r/cp", "r/awk", "KB rivet", "KB floor", "KB cp");
  bool met = true;
  for (int lines : {40, 500, 50000}) {
    std::ofstream(pristine, std::ios::binary) << Reply(lines);
    Copy(pristine, reply);
    RunOnce({riveton, reply});
    const std::string personalisedSize = std::to_string(SizeOf(reply));
    int runs = lines >= 50000 ? 41 : 201;
    std::vector<Sample> rivetonRuns, floorRuns, cpRuns, awkRuns;
    for (int run = 0; run < runs; ++run) {
      auto runRiveton = [&] {
        Copy(pristine, reply);
        rivetonRuns.push_back(RunOnce({riveton, reply}));
      };
      auto runFloor = [&] {
        Copy(pristine, floorReply);
        floorRuns.push_back(RunOnce({floorPeer, floorReply, personalisedSize}));
      };
      RunPair(run, runRiveton, runFloor);
      unlink(copy.c_str());
      cpRuns.push_back(RunOnce({"cp", pristine, copy}));
      awkRuns.push_back(
          RunOnce({"awk", "-v", "stampStart=" + stampStart, "-v",
                   "timeFormat=" + std::string(stamp::TIME_FORMAT), "-v",
                   "dateFormat=" + std::string(stamp::DATE_FORMAT), "-f", awkProgram, pristine},
                  awkOutput));
    }
    Measured r = Summary(rivetonRuns), f = Summary(floorRuns), c = Summary(cpRuns),
             a = Summary(awkRuns);
    double toFloor = PairedRatio(rivetonRuns, floorRuns);
    std::printf("%-11d %7.2fms %7.2fms %7.2fms %7.2fms  %7.2f %7.2f %7.2f  %8ld %8ld %8ld\n", lines,
                r.median, f.median, c.median, a.median, toFloor, PairedRatio(rivetonRuns, cpRuns),
                PairedRatio(rivetonRuns, awkRuns), r.peak, f.peak, c.peak);
    if (toFloor > 1.15) met = false;
    if (lines == 500 && r.peak > c.peak) met = false;
  }

  // The same reply of 500 lines alone in its directory and beside 10,000 files, run by
  // turns: the cost of a run must not grow with the directory.
  const std::string crowded = work + "/crowded";
  mkdir(crowded.c_str(), 0755);
  for (int i = 0; i < 10000; ++i)
    std::ofstream(crowded + "/FILE" + std::to_string(i) + ".MSG") << "x";
  const std::string crowdedReply = crowded + "/REPLY.MSG";
  std::ofstream(pristine, std::ios::binary) << Reply(500);
  std::vector<Sample> alone, beside;
  for (int run = 0; run < 201; ++run) {
    auto runAlone = [&] {
      Copy(pristine, reply);
      alone.push_back(RunOnce({riveton, reply}));
    };
    auto runBeside = [&] {
      Copy(pristine, crowdedReply);
      beside.push_back(RunOnce({riveton, crowdedReply}));
    };
    RunPair(run, runAlone, runBeside);
  }
  double crowding = PairedRatio(beside, alone);
  std::printf("500 lines beside 10,000 files %.2fms, alone in its directory %.2fms: %.2f x\n",
              Summary(beside).median, Summary(alone).median, crowding);
  if (crowding > 1.05) met = false;
  for (int i = 0; i < 10000; ++i) unlink((crowded + "/FILE" + std::to_string(i) + ".MSG").c_str());
  unlink(crowdedReply.c_str());
  rmdir(crowded.c_str());

  std::printf(
      "targets (at most 1.15 x the floor at 40, 500 and 50,000 lines; beside 10,000 files\n"
      "         at most 1.05 x alone; memory on 500 lines at most cp's): %s\n",
      met ? "met" : "missed");
  unlink(floorReply.c_str());
  unlink(pristine.c_str());
  unlink(reply.c_str());
  unlink(copy.c_str());
  unlink(awkOutput.c_str());
  return 0;
}
