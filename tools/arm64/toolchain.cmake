# SPDX-License-Identifier: GPL-3.0-or-later
# Builds for arm64 (a Raspberry Pi with Raspberry Pi OS, which is Debian 12 for arm64) on an
# amd64 Debian 12 machine, with Debian's cross compiler (crossbuild-essential-arm64), the arm64
# libraries unpacked by tools/arm64/sysroot and Qt's tools (moc, rcc, uic) of the machine itself:
#
#   tools/arm64/sysroot build-arm64/sysroot
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=tools/arm64/toolchain.cmake \
#     -DZAVAZ3_ARM64_SYSROOT=build-arm64/sysroot/root
#
# The programs run here under qemu-user-static (CMAKE_CROSSCOMPILING_EMULATOR, which ctest uses).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(ZAVAZ3_ARM64_SYSROOT "$ENV{ZAVAZ3_ARM64_SYSROOT}" CACHE PATH
    "The arm64 libraries and headers (tools/arm64/sysroot FOLDER makes FOLDER/root)")
if(NOT IS_DIRECTORY "${ZAVAZ3_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "ZAVAZ3_ARM64_SYSROOT (${ZAVAZ3_ARM64_SYSROOT}) holds no arm64 libraries: "
                      "make it with tools/arm64/sysroot")
endif()
get_filename_component(ZAVAZ3_ARM64_SYSROOT "${ZAVAZ3_ARM64_SYSROOT}" ABSOLUTE)
# The checks that CMake compiles on its own (try_compile) see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZAVAZ3_ARM64_SYSROOT)

# Libraries, headers and CMake packages from the arm64 folder only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH "${ZAVAZ3_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler keeps its own C and C++ libraries (/usr/aarch64-linux-gnu); the linker finds the
# libraries that Qt's libraries need in the arm64 folder. Not written into the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${ZAVAZ3_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# Qt's code generators run here: the amd64 ones of qt6-base-dev-tools, the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${ZAVAZ3_ARM64_SYSROOT}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
