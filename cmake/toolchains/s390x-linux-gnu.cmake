# Cross build for s390x (big-endian) Linux with Debian's cross compiler
# (g++-s390x-linux-gnu); the test libraries are Debian's multiarch packages
# (libgtest-dev:s390x), found under /usr/lib/s390x-linux-gnu. Tests and
# the programs built run under qemu-user (scripts/cross.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
# The target's C library and loader live in the cross compiler's sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
