// SPDX-License-Identifier: MIT
// Does to the Windows clipboard what clipboard-history tools do (Windows'
// own, Win+V, among them): it listens for each change and, at each one,
// opens the clipboard, reads its text and keeps it open for a moment, 20 to
// 200 ms in turn. Prints "listening" once it listens; when its standard
// input ends (or after ten minutes at most), prints how many changes it saw
// and how many it could not open, and ends.
// Usage: cliphistory
#include <cstdio>
#include <windows.h>

namespace {

constexpr DWORD kHoldsMs[] = {20, 65, 110, 155, 200};

int changes = 0;
int unopened = 0;

DWORD WINAPI waitForInputEnd(void *mainThread)
{
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(mainThread)), WM_QUIT, 0, 0);
    return 0;
}

// As a history tool does: a little retrying, for the writer may still hold it.
bool openClipboard(HWND window)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(window))
            return true;
        Sleep(5);
    }
    return false;
}

LRESULT CALLBACK listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_CLIPBOARDUPDATE)
        return DefWindowProcW(window, message, wParam, lParam);
    const DWORD hold = kHoldsMs[changes % (sizeof kHoldsMs / sizeof kHoldsMs[0])];
    ++changes;
    if (!openClipboard(window)) {
        ++unopened;
        return 0;
    }
    // Reading the text makes its owner render it, where it was put there
    // to be rendered on demand.
    if (HANDLE text = GetClipboardData(CF_UNICODETEXT); text && GlobalLock(text))
        GlobalUnlock(text);
    Sleep(hold);
    CloseClipboard();
    return 0;
}

} // namespace

int main()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = listener;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorvathTestClipboardHistory";
    if (!RegisterClassW(&windowClass)) {
        std::fprintf(stderr, "cliphistory: RegisterClass failed (%lu)\n", GetLastError());
        return 1;
    }
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window || !AddClipboardFormatListener(window)) {
        std::fprintf(stderr, "cliphistory: could not listen to the clipboard (%lu)\n",
                     GetLastError());
        return 1;
    }
    HANDLE reader = CreateThread(
        nullptr, 0, waitForInputEnd,
        reinterpret_cast<void *>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    if (!reader) {
        std::fprintf(stderr, "cliphistory: CreateThread failed (%lu)\n", GetLastError());
        return 1;
    }
    SetTimer(window, 1, 600000, nullptr);
    std::printf("listening\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER)
            break;
        DispatchMessageW(&message);
    }
    RemoveClipboardFormatListener(window);
    std::printf("saw %d changes, could not open %d\n", changes, unopened);
    std::fflush(stdout);
    CloseHandle(reader);
    return 0;
}
