# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# flavour, g++-mingw-w64-x86-64-posix, for std::thread); the programs and the
# tests run under wine (scripts/cross.sh windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One file to copy: the compiler's runtime and the threads library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# CLI11 and nlohmann/json are header-only and the same for every target, but
# the host's /usr/include also holds its C library, which must not shadow the
# target's: cmake/mingw-packages offers the two as packages that see only
# their own folders.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/../mingw-packages)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/../mingw-packages)
# GoogleTest is built from Debian's source package with the cross compiler.
set(DRAVON_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source to build the tests with")
