// platform/posix/large_arrays.h: where the back end's large arrays lie.
#pragma once

// Apart from the small objects a run writes, in the section that the linker places
// after .bss: those then share few pages, and a run touches only the pages of a large
// array that it uses. For arrays without an initial value, where the compiler makes
// that section one without contents (GCC for x86-64); elsewhere they stay in .bss.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LARGE_ARRAY [[gnu::section(".lbss")]]
#else
#define LARGE_ARRAY
#endif
