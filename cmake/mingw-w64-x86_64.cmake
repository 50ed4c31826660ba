# Toolchain for the 64-bit Windows build, cross-compiled on Debian with
# MinGW-w64 (scripts/windows.sh passes it with -DCMAKE_TOOLCHAIN_FILE).
#
# - The "-posix" compilers: their libstdc++ has std::thread and std::mutex
#   (the "-win32" ones do not).
# - Libraries come from the MinGW sysroot and from the dependency prefix that
#   scripts/windows.sh builds inside the build folder (GoogleTest, stb,
#   xxHash); never from the host, whose .pc files and headers are for Linux.
# - Every executable links statically, so it needs no MinGW DLL beside it.
# - Programs run during the build and by ctest go through Wine, in the build
#   folder's own prefix.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
set(QV_MINGW_SYSROOT /usr/${QV_MINGW_TRIPLE})
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

# The dependency prefix: <build>/deps unless given. Try-compile projects get
# the value of the top-level configure.
if(NOT DEFINED QV_WINDOWS_DEPS)
  set(QV_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Prefix of the Windows dependencies (scripts/windows.sh)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${QV_MINGW_SYSROOT} ${QV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: the sysroot's zlib also has an import library for a
# zlib1.dll that Windows does not ship (Wine does, which would hide it), and
# FindZLIB looks for that import library on Windows unless told not to.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config sees the dependency prefix and the sysroot, nothing of the host.
set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_DEPS}/lib/pkgconfig:${QV_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs what the build and the tests start: Debian's wine64 package puts
# its loader in /usr/lib/wine. WINEPREFIX keeps the build's Wine state in the
# build folder; WINEDEBUG=-all keeps Wine's own messages out of test output.
find_program(QV_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/bin NO_DEFAULT_PATH)
if(QV_WINE)
  if(NOT DEFINED QV_WINEPREFIX)
    set(QV_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of this build")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${QV_WINEPREFIX} WINEDEBUG=-all ${QV_WINE})
  # How a program under Wine names a path of this machine: Wine maps the
  # root to drive Z: ("/usr/share" is "Z:/usr/share"). Tests that hand build
  # paths to a Windows program put this in front.
  set(QV_HOST_PATH_PREFIX "Z:")
endif()
