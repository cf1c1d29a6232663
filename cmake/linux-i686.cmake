# Builds the same sources as a static 32-bit x86 Linux program (Debian package
# g++-i686-linux-gnu), so that the whole test suite runs on 32-bit arithmetic.
# Machines whose kernel does not run 32-bit programs run it under user-mode
# emulation (qemu-i386-static, package qemu-user-static): CTest starts the test
# programs through CMAKE_CROSSCOMPILING_EMULATOR, and the end-to-end tests
# start scarpix through it. GoogleTest is built from Debian's sources
# (package googletest, /usr/src/googletest).
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the emulator then needs no 32-bit libraries on the machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(SCARPIX_QEMU_I386 qemu-i386-static)
if(SCARPIX_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SCARPIX_QEMU_I386})
endif()
