// SPDX-License-Identifier: MIT
// Every DLL this program loads by name comes from System32, never from the
// folder it was started from, where anyone may have put a DLL of the same
// name beside it (Downloads, an unpacked zip). The exe imports only
// Windows' known DLLs, which come from System32 anyway; the other DLLs that
// Qt and Korvath use are delay-loaded (resources/win/systemdlls.cmake),
// and both their loads and every other load by name are made here to search
// System32 alone.
#include <windows.h>
// (after windows.h, whose types it uses)
#include <delayimp.h>

namespace {

// Before every static initialiser of default priority, Qt's among them:
// from here on LoadLibrary, whoever calls it, searches System32 only.
__attribute__((constructor(101))) void searchSystem32Only()
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Each delay-loaded DLL is loaded here, at the first call into it: from
// System32 even where that call came first of all. Should this fail, the
// helper's own LoadLibrary follows, under the search set above.
FARPROC WINAPI loadDelayedFromSystem32(unsigned notification, PDelayLoadInfo load)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    return reinterpret_cast<FARPROC>(
        LoadLibraryExA(load->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

} // namespace

// The delay-load helper's hook, which it calls before each step.
PfnDliHook __pfnDliNotifyHook2 = loadDelayedFromSystem32;
