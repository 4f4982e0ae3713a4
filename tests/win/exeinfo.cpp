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

// The whole file; empty if it cannot be read.
std::vector<char> readFile(const std::wstring &name)
{
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER size{};
    GetFileSizeEx(handle, &size);
    std::vector<char> file(std::size_t(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(handle, file.data(), DWORD(file.size()), &read, nullptr) || read != file.size())
        file.clear();
    CloseHandle(handle);
    return file;
}

// The file's headers, or null where it is no 64-bit PE file.
const IMAGE_NT_HEADERS64 *headers(const std::vector<char> &file)
{
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(file.data());
    if (file.size() < sizeof(IMAGE_DOS_HEADER) || dos->e_lfanew <= 0 ||
        DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > file.size())
        return nullptr;
    return reinterpret_cast<const IMAGE_NT_HEADERS64 *>(file.data() + dos->e_lfanew);
}

void printHeader(const IMAGE_NT_HEADERS64 &nt)
{
    std::printf("subsystem=%u\n", unsigned(nt.OptionalHeader.Subsystem));
    std::printf("dllCharacteristics=0x%04x\n", unsigned(nt.OptionalHeader.DllCharacteristics));
    std::printf("timeDateStamp=0x%08lx\n", static_cast<unsigned long>(nt.FileHeader.TimeDateStamp));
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
    // "label=NAME" for each DLL of the table of Descriptors at `rva`, which
    // ends with one that names none.
    template <typename Descriptor, DWORD Descriptor::*name>
    void printNames(const char *label, DWORD rva) const
    {
        for (DWORD entry = rva; rva; entry += sizeof(Descriptor)) {
            const DWORD place = offset(entry);
            if (!place || place + sizeof(Descriptor) > file.size())
                break;
            const auto &descriptor = *reinterpret_cast<const Descriptor *>(file.data() + place);
            if (!(descriptor.*name))
                break;
            std::printf("%s=%s\n", label, string(descriptor.*name).c_str());
        }
    }
};

void printImports(const std::vector<char> &file, const IMAGE_NT_HEADERS64 &nt)
{
    const Sections sections{file, IMAGE_FIRST_SECTION(&nt), nt.FileHeader.NumberOfSections};
    const IMAGE_DATA_DIRECTORY *directories = nt.OptionalHeader.DataDirectory;
    sections.printNames<IMAGE_IMPORT_DESCRIPTOR, &IMAGE_IMPORT_DESCRIPTOR::Name>(
        "import", directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    sections.printNames<IMAGE_DELAYLOAD_DESCRIPTOR, &IMAGE_DELAYLOAD_DESCRIPTOR::DllNameRVA>(
        "delayImport", directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress);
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
    const std::vector<char> contents = readFile(file);
    if (const IMAGE_NT_HEADERS64 *nt = headers(contents)) {
        printHeader(*nt);
        printImports(contents, *nt);
    }
    return 0;
}
