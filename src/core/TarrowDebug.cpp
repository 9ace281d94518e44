/*
 * Supplies the debug hooks as stubs that ignore their arguments and return fixed values. The one
 * function with an effect builds its whole output as wide text first, then writes that text in the
 * form the standard output stream already accepts.
 */
#include "core/TarrowDebug.h"

#include "core/TarrowString.h"

#include <new>
#include <stdio.h>
#include <wchar.h>

void TE_TrackAllocation(const void* object, size_t size, const char* sourceFile, int line)
{
    (void)object;
    (void)size;
    (void)sourceFile;
    (void)line;
}

void TE_TrackRelease(const void* object)
{
    (void)object;
}

void TE_OnExit()
{
}

void TE_DebugValue(int value)
{
    (void)value;
}

void TE_DebugObject(const void* object)
{
    (void)object;
}

void TE_DebugPrint(const char* format, ...)
{
    (void)format;
}

int TE_DebugCheck()
{
    return 1;
}

int TE_DebuggerAttached()
{
    return 0;
}

int TE_TrackedAllocationCount()
{
    return 0;
}

void TE_PrintOpenUrl(const CTarrowString& url)
{
    const TarrowChar* units = url.GetBuffer();
    int n = url.GetLength();
    // openUrl("url")\n  -> url_with_underscores\n
    int total = 9 + n + 3 + 5 + n + 1;
    // For n = 3 the text takes 9 + 3 + 8 + 3 + 1 = 24 units, and one more holds the terminator
    // that fputws needs.
    wchar_t* text = new (std::nothrow) wchar_t[total + 1];
    if (!text) return;
    int k = 0;
    for (const wchar_t* p = L"openUrl(\""; *p; p++) text[k++] = *p;
    for (int i = 0; i < n; i++) text[k++] = units[i];
    for (const wchar_t* p = L"\")\n  -> "; *p; p++) text[k++] = *p;
    for (int i = 0; i < n; i++) text[k++] = units[i] == ' ' ? L'_' : (wchar_t)units[i];
    text[k++] = L'\n';
    text[k] = 0;
    // A mode of 0 only queries the orientation; byte output on a wide stream would fail.
    if (fwide(stdout, 0) > 0) {
        fputws(text, stdout);
    } else {
        // 8-bit stream: the units as UTF-8.
        for (int i = 0; i < k; i++) {
            unsigned c = (unsigned)text[i];
            if (c < 0x80) {
                fputc((int)c, stdout);
            } else if (c < 0x800) {
                fputc(0xC0 | (c >> 6), stdout);
                fputc(0x80 | (c & 0x3F), stdout);
            } else {
                // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
                fputc(0xE0 | (c >> 12), stdout);
                fputc(0x80 | ((c >> 6) & 0x3F), stdout);
                fputc(0x80 | (c & 0x3F), stdout);
            }
        }
    }
    fflush(stdout);
    delete[] text;
}
