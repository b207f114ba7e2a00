// fuzz/whole_run_fuzzer.cpp: the whole run on a reply file of any bytes. The file
// afterwards is the personalised form of its input exactly, or it is unchanged and the
// screen shows the failure line, the missing-header screen or the line of a reply
// personalised already that the model says; nothing is left beside it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/models.h"
#include "fuzz/scratch.h"
#include "personaliser/run_sequence.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screens.h"
#include "tests/support/stamp_line.h"

namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The failure lines the model knows.
std::string FailureLine(int number) {
  return number == 5 || number == 62 ? screens::FailureLine(number) : "unexpected";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::filesystem::path directory = fuzzing::ScratchDirectory() / "run";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  std::filesystem::path reply = directory / "REPLY.MSG";
  std::ofstream(reply, std::ios::binary) << bytes;

  fake::Host& host = fake::ResetHost();
  host.textStoreBytes = std::size_t{1} << 20;
  host.commandTail = reply.string();
  host.keys = {fake::Character('k')};
  fake::RunProgram(personaliser::RunSequence);

  model::Job expected = model::Personalise(
      bytes, stamp::TimeText(host.time.hours, host.time.minutes, host.time.seconds),
      stamp::DateText(host.date.year, host.date.month, host.date.day));
  std::string after = Read(reply);
  bool alone = std::distance(std::filesystem::directory_iterator(directory),
                             std::filesystem::directory_iterator()) == 1;
  bool right = false;
  switch (expected.end) {
    case model::Job::End::Personalised:
      right = after == expected.output && fake::ScreenRow(10).empty() && host.keys.size() == 1 &&
              host.exitStatus == 0;
      break;
    case model::Job::End::AlreadyPersonalised:
      right = after == bytes && fake::ScreenRow(10) == screens::ALREADY_PERSONALISED &&
              host.keys.size() == 1 && host.exitStatus == 0;
      break;
    case model::Job::End::AlreadyPersonalisedInLineFeeds:
      right = after == bytes &&
              fake::ScreenRow(10) == screens::ALREADY_PERSONALISED_IN_LINE_FEEDS &&
              host.keys.size() == 1 && host.exitStatus == 0;
      break;
    case model::Job::End::MissingHeader:  // the path may start the next row
      right = after == bytes &&
              (fake::ScreenRow(3) + " ").rfind(screens::NO_HEADER_START, 0) == 0 &&
              host.keys.empty() && host.exitStatus == 1;
      break;
    case model::Job::End::Failure:
      right = after == bytes && fake::ScreenRow(10) == FailureLine(expected.failure) &&
              host.keys.size() == 1 && host.exitStatus == expected.failure;
      break;
  }
  if (!right || !alone) __builtin_trap();
  return 0;
}
