// What the Windows window tests share: a check that counts failures and
// prints each result, and texts between UTF-8 and the system's UTF-16.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

// Check adds to a counter that, being inline, is one variable for the whole program, and a failed
// check does not stop the run. The two converters ask the system for the length first, then fill a
// string of that size.
inline int Failures = 0;

inline void Check(bool condition, const std::string& what) {
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    if (!condition)
        ++Failures;
}

inline std::string Narrow(const std::wstring& text) {
    // Both conversion functions reject a length of 0, so empty text returns early.
    if (text.empty())
        return {};
    // Passing the size instead of -1 keeps a terminator out of the result.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

inline std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// A Unix path given on the command line (/tmp/...) as Windows names it under
// Wine (Z:\tmp\...); any other path as it is.
inline std::wstring WindowsPath(std::wstring path) {
    if (path.empty() || path[0] != L'/')
        return path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return L"Z:" + path;
}
