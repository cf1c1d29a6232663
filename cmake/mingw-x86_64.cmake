# Cross-compiles a 64-bit Windows scarpix.exe with mingw-w64 (Debian package
# g++-mingw-w64-x86-64). The product is the 32-bit build (mingw-i686.cmake);
# this one runs under a 64-bit-only Wine where 32-bit code cannot execute.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SCARPIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SCARPIX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${SCARPIX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${SCARPIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SCARPIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
