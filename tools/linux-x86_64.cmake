# SPDX-License-Identifier: MIT
# Building for 64-bit Linux with the system's GCC, for the folder that runs
# on Linux systems other than Debian's: Qt and Korvath both built by it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
