// SPDX-License-Identifier: MIT
// Holds the Windows clipboard open, as a slow or stuck program does, so that
// nobody else can change it: prints "holding" once it has it, and lets go
// when its standard input ends (or after a minute at most).
// Usage: clipholder
#include <cstdio>
#include <windows.h>

namespace {

DWORD WINAPI waitForInputEnd(void *)
{
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

} // namespace

int main()
{
    // With a window of its own, as a program that opens the clipboard does:
    // Wine lets another program's OleSetClipboard through a hold without
    // one once that program has tried and waited.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!OpenClipboard(window)) {
        std::fprintf(stderr, "clipholder: OpenClipboard failed (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    HANDLE reader = CreateThread(nullptr, 0, waitForInputEnd, nullptr, 0, nullptr);
    if (reader) {
        WaitForSingleObject(reader, 60000);
        CloseHandle(reader);
    }
    CloseClipboard();
    return 0;
}
