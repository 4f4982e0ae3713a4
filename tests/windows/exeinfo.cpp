// SPDX-License-Identifier: MIT
// Tells what Windows reads from an exe, one "name=value" line each:
//   ProductName= ... OriginalFilename= (the version resource's strings),
//   FileVersionNumber=a.b.c.d, ProductVersionNumber=a.b.c.d (its numbers),
//   iconSizes=16,24,... (the first icon group's images, in pixels),
//   manifest=... (the manifest resource, on one line),
//   subsystem=N, dllCharacteristics=0x..., timeDateStamp=0x... (its header).
// Usage: exeinfo FILE
#include "utf8.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace {

void printVersion(const std::wstring &file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return;
    for (const wchar_t *name :
         {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"CompanyName",
          L"LegalCopyright", L"OriginalFilename"}) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t *value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void **>(&value), &length))
            std::printf("%s=%s\n", narrow(name).c_str(), narrow(value).c_str());
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length)) {
        std::printf("FileVersionNumber=%u.%u.%u.%u\n", unsigned(HIWORD(fixed->dwFileVersionMS)),
                    unsigned(LOWORD(fixed->dwFileVersionMS)),
                    unsigned(HIWORD(fixed->dwFileVersionLS)),
                    unsigned(LOWORD(fixed->dwFileVersionLS)));
        std::printf("ProductVersionNumber=%u.%u.%u.%u\n",
                    unsigned(HIWORD(fixed->dwProductVersionMS)),
                    unsigned(LOWORD(fixed->dwProductVersionMS)),
                    unsigned(HIWORD(fixed->dwProductVersionLS)),
                    unsigned(LOWORD(fixed->dwProductVersionLS)));
    }
}

// The icon group's directory, as the resource compiler stores it.
#pragma pack(push, 2)
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

BOOL CALLBACK firstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    *reinterpret_cast<LPWSTR *>(found) = name;
    return FALSE;
}

void printResources(const std::wstring &file)
{
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return;
    LPWSTR group = nullptr;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), firstGroup, LONG_PTR(&group)); // RT_GROUP_ICON
    if (HRSRC found = group ? FindResourceW(module, group, MAKEINTRESOURCEW(14)) : nullptr) {
        const auto *header =
            static_cast<const GroupHeader *>(LockResource(LoadResource(module, found)));
        const auto *entries = reinterpret_cast<const GroupEntry *>(header + 1);
        std::printf("iconSizes=");
        for (WORD i = 0; i < header->count; ++i)
            std::printf("%s%d", i ? "," : "", entries[i].width ? entries[i].width : 256);
        std::printf("\n");
    }
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(module, found)));
        std::string manifest(text, SizeofResource(module, found));
        for (char &c : manifest)
            if (c == '\r' || c == '\n')
                c = ' ';
        std::printf("manifest=%s\n", manifest.c_str());
    }
    FreeLibrary(module);
}

void printHeader(const std::wstring &file)
{
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    std::vector<char> start(4096);
    DWORD read = 0;
    ReadFile(handle, start.data(), DWORD(start.size()), &read, nullptr);
    CloseHandle(handle);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(start.data());
    if (read < sizeof(IMAGE_DOS_HEADER) || dos->e_lfanew <= 0 ||
        DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > read)
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(start.data() + dos->e_lfanew);
    std::printf("subsystem=%u\n", unsigned(nt->OptionalHeader.Subsystem));
    std::printf("dllCharacteristics=0x%04x\n", unsigned(nt->OptionalHeader.DllCharacteristics));
    std::printf("timeDateStamp=0x%08lx\n",
                static_cast<unsigned long>(nt->FileHeader.TimeDateStamp));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: exeinfo FILE\n");
        return 2;
    }
    const std::wstring file = widen(argv[1]);
    printVersion(file);
    printResources(file);
    printHeader(file);
    return 0;
}
