# Cross-compiles a 64-bit Windows scarpix.exe with mingw-w64 (Debian package
# g++-mingw-w64-x86-64). The product is the 32-bit build (mingw-i686.cmake);
# this one runs under a 64-bit-only Wine where 32-bit code cannot execute.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SCARPIX_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
