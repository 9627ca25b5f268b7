// Reads the resources of a built Windows program through the system's own
// resource and version functions, as Explorer and the installer read them,
// and checks them:
//
//   win_resources_check program.exe VERSION
//
// - the version information: the fixed file and product versions are VERSION
//   (major.minor.patch.0), and the US English strings name the program, its
//   description and its authors, with VERSION as their version;
// - icon 1 (IDI_SMPTEST): an icon group with each of the sizes 16, 24, 32,
//   48, 64, 128 and 256 pixels once, every image present and one the system
//   can turn into an icon at each size;
// - the manifest (resource 1): the common controls 6, asInvoker, per-monitor
//   dpi awareness (v2, then v1) and Windows 7 to 11 among its supported OSes.
// Every fault is printed; the exit status is 0 only when there is none.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "SMP_Resource.h"
#include "win_check.h"

namespace {

// Filled by the checks and read once at the end of wmain. A check appends its fault and mostly
// goes on, so one run can report several, and the list being empty is what gives exit status 0.
std::vector<std::string> Faults;

void Fault(const std::string& text) {
    Faults.push_back(text);
}

// Works from the program's path rather than a loaded module, so it runs before wmain opens the
// file for the other two checks.
void CheckVersion(const std::wstring& program, const std::wstring& version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<BYTE> data(size);
    // A size of 0 means there is nothing to read; testing it first keeps the second call from
    // running on an empty buffer.
    if (!size || !GetFileVersionInfoW(program.c_str(), 0, size, data.data())) {
        Fault("no version information");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    unsigned major = 0, minor = 0, patch = 0;
    if (swscanf(version.c_str(), L"%u.%u.%u", &major, &minor, &patch) != 3) {
        Fault("the expected version " + Narrow(version) + " is not major.minor.patch");
        return;
    }
    // VerQueryValueW sets the pointer to a place inside data, so data must outlive it. The
    // signature is read only after the call succeeded, since fixed is null until then.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed->dwSignature != 0xFEEF04BD) {
        Fault("no fixed version information");
    } else {
        // Each DWORD packs two parts, the first in its high word: 1.2.3 gives high 0x00010002 and
        // low 0x00030000, whose zero low word is the fourth part of 1.2.3.0.
        const DWORD high = major << 16 | minor, low = patch << 16;
        if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low ||
            fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low)
            Fault("the fixed file or product version is not " + Narrow(version) + ".0");
        if (fixed->dwFileType != VFT_APP)
            Fault("the file type is not an application");
    }
    // The two version strings are compared with VERSION as it was given, so 1.2.3 is expected here
    // and not 1.2.3.0.
    struct {
        const wchar_t* Name;
        std::wstring Value;
    } const strings[] = {{L"CompanyName", L"the smptest authors"},
                         {L"ProductName", L"smptest"},
                         {L"FileDescription", L"Symetrical Multi-Processor Test"},
                         {L"OriginalFilename", L"smptest.exe"},
                         {L"FileVersion", version},
                         {L"ProductVersion", version}};
    for (const auto& string : strings) {
        // The block's name is the language and code page in hex: 0409 is US English, 04B0 is 1200,
        // Unicode.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + string.Name;
        wchar_t* value = nullptr;
        if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
            !value)
            Fault("no version string " + Narrow(string.Name));
        else if (string.Value != value)
            Fault(Narrow(string.Name) + " is \"" + Narrow(value) + "\", not \"" +
                  Narrow(string.Value) + '"');
    }
}

#pragma pack(push, 2)
// Two-byte packing keeps an entry at its 14 bytes in the resource. Default alignment would pad it
// to 16 and move the first entry from offset 6 to 8, so the fields would be misread.
struct IconGroupEntry {
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
// The resource holds Count entries back to back after the 6-byte header; the array's length of 1
// only marks where they start.
struct IconGroup {
    WORD Reserved, Type, Count;
    IconGroupEntry Entries[1];
};
#pragma pack(pop)

// Returns a pointer into the module's mapping, which the caller must not free and may use only
// until FreeLibrary. When nothing is found it returns null and leaves size as it was.
const BYTE* Resource(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD* size) {
    const HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
}

void CheckIcon(HMODULE module) {
    DWORD size = 0;
    const auto* group = reinterpret_cast<const IconGroup*>(
        Resource(module, MAKEINTRESOURCEW(IDI_SMPTEST), RT_GROUP_ICON, &size));
    // The three header words take 6 bytes, and type 1 means icons (2 would be cursors).
    if (!group || size < 6 || group->Type != 1) {
        Fault("no icon group with id IDI_SMPTEST (1)");
        return;
    }
    // A multiset keeps duplicates: a second 16-pixel image makes the comparison below fail, where
    // a set would hide it.
    std::multiset<int> sizes;
    for (WORD i = 0; i < group->Count; ++i) {
        const IconGroupEntry& entry = group->Entries[i];
        // A byte cannot hold 256, so the format stores that size as 0.
        const int width = entry.Width ? entry.Width : 256,
                  height = entry.Height ? entry.Height : 256;
        // Counted before the image is looked up, so a missing image is not reported as a missing
        // size too.
        sizes.insert(width);
        if (width != height)
            Fault("an icon image of " + std::to_string(width) + 'x' + std::to_string(height));
        DWORD imageSize = 0;
        // The group only describes the images; each is a resource of its own, found by the entry's
        // id, and its size must match the entry's.
        const BYTE* image = Resource(module, MAKEINTRESOURCEW(entry.Id), RT_ICON, &imageSize);
        if (!image || imageSize != entry.Bytes) {
            Fault("the icon image of " + std::to_string(width) + " pixels is missing");
            continue;
        }
        // TRUE asks for an icon rather than a cursor, and 0x00030000 is the format version the
        // function expects. The cast is needed because its parameter is not const.
        const HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image), imageSize, TRUE,
                                                    0x00030000, width, height, 0);
        if (!icon)
            Fault("the icon image of " + std::to_string(width) + " pixels is no icon");
        else
            DestroyIcon(icon);
    }
    const std::multiset<int> expected{16, 24, 32, 48, 64, 128, 256};
    // Both sides are sorted, so the order of the images in the group does not matter.
    if (sizes != expected) {
        std::string found;
        for (int s : sizes)
            found += ' ' + std::to_string(s);
        Fault("the icon's sizes are" + found + ", not 16 24 32 48 64 128 256");
    }
}

void CheckManifest(HMODULE module) {
    DWORD size = 0;
    const BYTE* text = Resource(module, MAKEINTRESOURCEW(1), RT_MANIFEST, &size);
    if (!text) {
        Fault("no manifest with id 1");
        return;
    }
    // Built with the explicit size because resource data need not end in a NUL.
    const std::string manifest(reinterpret_cast<const char*>(text), size);
    // These are searched for as plain text, not parsed as XML, so the manifest must match them to
    // the character, including spacing, quotes and attribute order.
    const char* const needed[] = {
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "level=\"asInvoker\"",
        ">true/pm</dpiAware>",
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
    };
    for (const char* part : needed)
        if (manifest.find(part) == std::string::npos)
            Fault(std::string("the manifest lacks ") + part);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Status 2 keeps a wrong call apart from status 1, a program with faults.
    if (argc != 3) {
        std::fprintf(stderr, "usage: win_resources_check program.exe VERSION\n");
        return 2;
    }
    const std::wstring program = WindowsPath(argv[1]);
    CheckVersion(program, argv[2]);
    // Opened as data, the program is mapped without running any of its code or loading its
    // imports, so it may also be built for another processor.
    const HMODULE module = LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        Fault("could not open the program's resources");
    } else {
        CheckIcon(module);
        CheckManifest(module);
        // Only now, since both checks read straight from the mapping.
        FreeLibrary(module);
    }
    for (const std::string& fault : Faults)
        std::fprintf(stderr, "win_resources_check: %s\n", fault.c_str());
    std::printf("%zu faults\n", Faults.size());
    return Faults.empty() ? 0 : 1;
}
