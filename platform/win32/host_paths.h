// platform/win32/host_paths.h: a full path in the form every host call takes. Pure.
#pragma once

namespace platform::win32 {

// The host's longest path, in UTF-16 units, its long form's prefix included.
inline constexpr int HOST_PATH_UNITS = 32767;

// The long form of a full path as the host made it: C:\X becomes \\?\C:\X and
// \\SERVER\SHARE\X becomes \\?\UNC\SERVER\SHARE\X, which the host takes as they are,
// without a limit of 260; a path in a long or a device's form (\\?\, \\.\) stays as it
// is. False when the result needs more than `capacity` units, NUL included, or when
// `full` is in none of these forms.
bool LongFormOf(const char16_t* full, char16_t* target, int capacity);

}  // namespace platform::win32
