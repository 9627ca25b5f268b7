// The window's dpi, its fonts and the fitting of a text into a field, with
// owners for the GDI handles they use: each handle is released by the one
// object that holds it, on every path.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

// An owned handle, released by `TRelease` with its owner.
template <typename THandle, typename TRelease> class TSMP_Owned {
public:
    TSMP_Owned() = default;
    explicit TSMP_Owned(THandle handle) : Handle(handle) {}
    ~TSMP_Owned() { Reset(); }
    TSMP_Owned(TSMP_Owned&& other) noexcept : Handle(std::exchange(other.Handle, nullptr)) {}
    TSMP_Owned& operator=(TSMP_Owned&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.Handle, nullptr));
        return *this;
    }
    TSMP_Owned(const TSMP_Owned&) = delete;
    TSMP_Owned& operator=(const TSMP_Owned&) = delete;

    THandle Get() const { return Handle; }
    explicit operator bool() const { return Handle != nullptr; }
    void Reset(THandle handle = nullptr) {
        if (Handle)
            TRelease{}(Handle);
        Handle = handle;
    }

private:
    THandle Handle = nullptr;
};

struct TSMP_DeleteObject {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct TSMP_DestroyIcon {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};

// A GDI object (a font, a bitmap, a pen) and an icon, each deleted with its owner.
template <typename THandle> using TSMP_GdiObject = TSMP_Owned<THandle, TSMP_DeleteObject>;
using TSMP_Font = TSMP_GdiObject<HFONT>;
using TSMP_Icon = TSMP_Owned<HICON, TSMP_DestroyIcon>;

// A window's device context (the screen's for null), released with its owner.
class TSMP_WindowDC {
public:
    explicit TSMP_WindowDC(HWND window) : Window(window), DC(GetDC(window)) {}
    ~TSMP_WindowDC() {
        if (DC)
            ReleaseDC(Window, DC);
    }
    TSMP_WindowDC(const TSMP_WindowDC&) = delete;
    TSMP_WindowDC& operator=(const TSMP_WindowDC&) = delete;
    operator HDC() const { return DC; }

private:
    HWND Window;
    HDC DC;
};

// A memory device context, deleted with its owner.
class TSMP_MemoryDC {
public:
    explicit TSMP_MemoryDC(HDC compatible) : DC(CreateCompatibleDC(compatible)) {}
    ~TSMP_MemoryDC() {
        if (DC)
            DeleteDC(DC);
    }
    TSMP_MemoryDC(const TSMP_MemoryDC&) = delete;
    TSMP_MemoryDC& operator=(const TSMP_MemoryDC&) = delete;
    operator HDC() const { return DC; }

private:
    HDC DC;
};

// An object selected into a device context for as long as its owner lives;
// the one selected before is put back.
class TSMP_Selected {
public:
    TSMP_Selected(HDC dc, HGDIOBJ object) : DC(dc), Previous(SelectObject(dc, object)) {}
    ~TSMP_Selected() {
        if (Previous)
            SelectObject(DC, Previous);
    }
    TSMP_Selected(const TSMP_Selected&) = delete;
    TSMP_Selected& operator=(const TSMP_Selected&) = delete;

private:
    HDC DC;
    HGDIOBJ Previous;
};

// Dpi and fonts, with the dpi functions of Windows 10 1607 and later where
// the system has them, so that the program still starts on older Windows.
struct TSMP_Gdi {
    // UTF-8 as the system's UTF-16.
    static std::wstring Wide(const std::string& text);
    // A window's dpi (96 = 100 %).
    static UINT WindowDpi(HWND window);
    // A value at 96 dpi at `dpi`.
    static int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }
    // The frame of a window of this style around a client area, at `dpi`.
    static void AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
    // The system's message font at `dpi`; the stock GUI font when there is
    // none (deleting a stock object does nothing).
    static TSMP_Font MessageFont(UINT dpi);
    // A smaller font of `base`'s face in which `text` fits the edit's room
    // from its first character (down to two thirds of `base`'s size); none
    // when `base` fits already.
    static TSMP_Font FittingFont(HWND edit, HFONT base, const std::wstring& text, UINT dpi);
    // The close button's glyph: a cross of 16 x 16 at 96 dpi in the buttons'
    // text colour, drawn so that it is sharp at every dpi.
    static HICON CloseGlyph(UINT dpi);
};
