// SPDX-License-Identifier: MIT
// Tells what Windows reads from an exe, one "name=value" line each:
//   ProductName= ... OriginalFilename= (the version resource's strings),
//   FileVersionNumber=a.b.c.d, ProductVersionNumber=a.b.c.d (its numbers),
//   iconSizes=16,24,... (the first icon group's images, in pixels),
//   manifest=... (the manifest resource, on one line),
//   subsystem=N, dllCharacteristics=0x..., timeDateStamp=0x... (its header),
//   import=NAME.dll (each DLL in its import table, which Windows loads
//   before the program runs), delayImport=NAME.dll (each in its delay-import
//   table, which the program loads itself at the first call).
// Usage: exeinfo FILE
#include "utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The file as Windows maps it: a relative virtual address's place in the
// file, or 0 where no section holds it.
struct Sections {
    const std::vector<char> &file;
    const IMAGE_SECTION_HEADER *first = nullptr;
    WORD count = 0;

    DWORD offset(DWORD rva) const
    {
        for (WORD i = 0; i < count; ++i) {
            const IMAGE_SECTION_HEADER &section = first[i];
            const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size &&
                section.PointerToRawData + (rva - section.VirtualAddress) < file.size())
                return section.PointerToRawData + (rva - section.VirtualAddress);
        }
        return 0;
    }
    std::string string(DWORD rva) const
    {
        const DWORD at = offset(rva);
        if (!at)
            return {};
        const char *start = file.data() + at;
        return std::string(start, strnlen(start, file.size() - at));
    }
    template <typename Entry> const Entry *at(DWORD rva) const
    {
        const DWORD place = offset(rva);
        return place && place + sizeof(Entry) <= file.size()
                   ? reinterpret_cast<const Entry *>(file.data() + place)
                   : nullptr;
    }
};

void printImports(const std::wstring &name)
{
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size{};
    GetFileSizeEx(handle, &size);
    std::vector<char> file(std::size_t(size.QuadPart));
    DWORD read = 0;
    const bool whole =
        ReadFile(handle, file.data(), DWORD(file.size()), &read, nullptr) && read == file.size();
    CloseHandle(handle);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(file.data());
    if (!whole || file.size() < sizeof(IMAGE_DOS_HEADER) || dos->e_lfanew <= 0 ||
        DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > file.size())
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(file.data() + dos->e_lfanew);
    const Sections sections{file, IMAGE_FIRST_SECTION(nt), nt->FileHeader.NumberOfSections};
    const IMAGE_DATA_DIRECTORY *directories = nt->OptionalHeader.DataDirectory;

    if (const DWORD rva = directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress)
        for (DWORD entry = rva;; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto *import = sections.at<IMAGE_IMPORT_DESCRIPTOR>(entry);
            if (!import || !import->Name)
                break;
            std::printf("import=%s\n", sections.string(import->Name).c_str());
        }
    if (const DWORD rva = directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress)
        for (DWORD entry = rva;; entry += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
            const auto *import = sections.at<IMAGE_DELAYLOAD_DESCRIPTOR>(entry);
            if (!import || !import->DllNameRVA)
                break;
            std::printf("delayImport=%s\n", sections.string(import->DllNameRVA).c_str());
        }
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
    printImports(file);
    return 0;
}
