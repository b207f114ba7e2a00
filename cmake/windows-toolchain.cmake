# cmake/windows-toolchain.cmake: RIVETON.EXE with Debian's MinGW-w64 cross compiler: a
# 64-bit Windows console program, linked statically so that it needs no DLL of the
# compiler's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The environment's CFLAGS, CXXFLAGS and LDFLAGS (a distribution's hardening flags, as
# a package build sets them) are the host compiler's: the cross build takes none of them.
foreach(variable CFLAGS CXXFLAGS CPPFLAGS LDFLAGS ASMFLAGS)
  unset(ENV{${variable}})
endforeach()

set(RIVETON_FOR_WINDOWS ON CACHE BOOL "Build the Windows program" FORCE)
