# cmake/dos-toolchain.cmake: RIVETON.COM with the distribution's own g++ -m16, as and
# ld: 16-bit real-mode code for a 386 or later, freestanding, no floating point.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The environment's CFLAGS, CXXFLAGS and LDFLAGS (a distribution's hardening flags, as
# a package build sets them) are the host compiler's: the cross build takes none of them.
foreach(variable CFLAGS CXXFLAGS CPPFLAGS LDFLAGS ASMFLAGS)
  unset(ENV{${variable}})
endforeach()

set(DOS_FLAGS "-m16 -march=i386 -mno-80387 -mpreferred-stack-boundary=2 -Os -ffreestanding \
-fno-pic -fno-pie -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables \
-fno-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${DOS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DOS_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "-m16")

set(RIVETON_FOR_DOS ON CACHE BOOL "Build the DOS program" FORCE)
