// personaliser/screens.h: the program's own screens.
#pragma once

namespace personaliser {

// Clears the screen and shows the banner; the cursor ends at row 10, column 1.
void ShowBannerScreen();

// Clears the screen, shows how to call the program, waits for a key and ends it.
[[noreturn]] void ShowUsageScreen();

}  // namespace personaliser
