// SPDX-License-Identifier: MIT
// A program that does nothing: its target compiles the test programs'
// precompiled header (tests/CMakeLists.txt).
int main()
{
    return 0;
}
