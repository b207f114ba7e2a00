// fuzz/scratch.h: a directory of the fuzzing process's own for the files it makes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fuzzing {

inline const std::filesystem::path& ScratchDirectory() {
  static const std::filesystem::path directory = [] {
    std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::filesystem::path path = base / ("riveton-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return directory;
}

}  // namespace fuzzing
