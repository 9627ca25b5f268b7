/*
 * Turns UTF-8 text into UTF-16 and works out what depends on a window's dpi: its frame, its fonts
 * and the close button's icon. Three user32 functions are looked up once, before any method here
 * runs from main; a null pointer sends the caller to the older call, which knows no dpi of its
 * own. The owner types of the header release each font, pen, bitmap and device context on early
 * returns too.
 */
#include "SMP_Win32Gdi.h"

#include "SMP_System.h"

#include <algorithm>
#include <cstdlib>

namespace {
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

const TGetDpiForWindow GetDpiForWindowFunction =
    TSMP_System::SystemFunction<TGetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
const TAdjustWindowRectExForDpi AdjustWindowRectExForDpiFunction =
    TSMP_System::SystemFunction<TAdjustWindowRectExForDpi>(L"user32.dll",
                                                           "AdjustWindowRectExForDpi");
const TSystemParametersInfoForDpi SystemParametersInfoForDpiFunction =
    TSMP_System::SystemFunction<TSystemParametersInfoForDpi>(L"user32.dll",
                                                             "SystemParametersInfoForDpi");

// Greater than zero whatever the device reports, as MessageFont divides by it.
int ScreenDpi() {
    const TSMP_WindowDC screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}
} // namespace

std::wstring TSMP_Gdi::Wide(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text never reaches it.
    if (text.empty())
        return {};
    // The first call only measures. The source length is passed explicitly, so the count has no
    // terminating null in it.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

UINT TSMP_Gdi::WindowDpi(HWND window) {
    if (GetDpiForWindowFunction) {
        const UINT dpi = GetDpiForWindowFunction(window);
        if (dpi > 0)
            return dpi;
    }
    return static_cast<UINT>(ScreenDpi());
}

// Grows a client rectangle in place to the whole window's; FALSE stands for a window without a
// menu bar. Without the dpi function the frame is the system dpi's, whatever `dpi` says.
void TSMP_Gdi::AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
    if (AdjustWindowRectExForDpiFunction)
        AdjustWindowRectExForDpiFunction(&rect, style, FALSE, exStyle, dpi);
    else
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

TSMP_Font TSMP_Gdi::MessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    bool found = false;
    if (SystemParametersInfoForDpiFunction)
        found = SystemParametersInfoForDpiFunction(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                   &metrics, 0, dpi) != FALSE;
    // This call takes no dpi, so the height is scaled afterwards: -12 at 96 dpi becomes -18 at
    // 144.
    if (!found && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        found = true;
        // In the system's dpi: scaled to the window's.
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), ScreenDpi());
    }
    HFONT font = found ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return TSMP_Font(font);
}

TSMP_Font TSMP_Gdi::FittingFont(HWND edit, HFONT base, const std::wstring& text, UINT dpi) {
    RECT client;
    GetClientRect(edit, &client);
    const LRESULT margins = SendMessageW(edit, EM_GETMARGINS, 0, 0);
    // The margins and a caret's width.
    const int room = client.right - LOWORD(margins) - HIWORD(margins) - Scale(2, dpi);
    LOGFONTW face = {};
    GetObjectW(base, sizeof face, &face);
    const int full = std::abs(face.lfHeight);
    const TSMP_WindowDC dc(edit);
    // The selection ends with each call, so a candidate font is out of the device context before
    // it is deleted.
    const auto fits = [&](HFONT font) {
        const TSMP_Selected selected(dc, font);
        SIZE size = {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx <= room;
    };
    if (fits(base))
        return {};
    // One unit smaller at a time, so the first font that fits is the largest. From a height of 12
    // it tries 11, 10, 9 and 8; 8 is returned even if the text is still too wide, since 8 * 3 <=
    // 12 * 2.
    for (int height = full - 1; height > 0; --height) {
        LOGFONTW smaller = face;
        // The sign is kept: negative means character height, positive cell height.
        smaller.lfHeight = face.lfHeight < 0 ? -height : height;
        // Zero lets GDI choose the width that suits the new height.
        smaller.lfWidth = 0;
        TSMP_Font font(CreateFontIndirectW(&smaller));
        if (!font)
            break;
        if (fits(font.Get()) || height * 3 <= full * 2)
            return font;
    }
    return {};
}

HICON TSMP_Gdi::CloseGlyph(UINT dpi) {
    const int size = Scale(16, dpi);
    const int margin = Scale(4, dpi);
    const int thickness = std::max(2, Scale(2, dpi));
    // Declared outside the block, so both bitmaps outlive the device context and are deselected
    // before the icon is made from them.
    TSMP_GdiObject<HBITMAP> colour, mask;
    {
        const TSMP_WindowDC screen(nullptr);
        const TSMP_MemoryDC dc(screen);
        colour.Reset(CreateCompatibleBitmap(screen, size, size));
        mask.Reset(CreateBitmap(size, size, 1, 1, nullptr));
        if (!dc || !colour || !mask)
            return nullptr;
        const auto cross = [&](COLORREF ink) {
            const TSMP_GdiObject<HPEN> pen(CreatePen(PS_SOLID, thickness, ink));
            const TSMP_Selected selected(dc, pen.Get());
            MoveToEx(dc, margin, margin, nullptr);
            LineTo(dc, size - margin, size - margin);
            // The mirror image of the first stroke. LineTo leaves out its end point: at 96 dpi the
            // strokes run from 4,4 towards 12,12 and from 11,4 towards 3,12.
            MoveToEx(dc, size - margin - 1, margin, nullptr);
            LineTo(dc, margin - 1, size - margin);
        };
        {
            // The mask: white where the button shows through.
            const TSMP_Selected selected(dc, mask.Get());
            PatBlt(dc, 0, 0, size, size, WHITENESS);
            cross(RGB(0, 0, 0));
        }
        const TSMP_Selected selected(dc, colour.Get());
        // Black outside the cross, because where the mask is white the colour bitmap is combined
        // with the background by XOR, and black leaves it unchanged.
        PatBlt(dc, 0, 0, size, size, BLACKNESS);
        cross(GetSysColor(COLOR_BTNTEXT));
    }
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = mask.Get();
    info.hbmColor = colour.Get();
    // The icon gets copies of the bitmaps, so the originals are deleted here; the caller must
    // destroy the icon.
    return CreateIconIndirect(&info);
}
