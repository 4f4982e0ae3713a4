// SPDX-License-Identifier: MIT
// Compiles nothing of its own: its target holds the test programs'
// precompiled header (tests/CMakeLists.txt).
