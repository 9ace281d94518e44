/*
 * Gathers helpers that the application offers its own code: the data path and title, random
 * numbers, palettes, pixel format tables and a message box. The random functions share the C
 * library's single rand() state, so any seeding affects all of them. SetPalette fills a 256-colour
 * table and derives a reverse table from it through FindNearestColor, so the two change together.
 */
#include "app/TarrowApplication.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>

#include "app/TarrowPaths.h"

void ITarrowApplication::GetUserDataPath(CTarrowString& out, const CTarrowString& fileName)
{
    TE_GetUserDataPathIn(out, nullptr, title, fileName);
}

void ITarrowApplication::SetTitle(const CTarrowString& text)
{
    title = text;
    WriteWindowTitle(259, 1);
}

// Random numbers

void ITarrowApplication::SeedRandomFromClock()
{
    CTarrowTimer timer;
    timer.Init();
    srand(timer.GetTimeMs());
}

void ITarrowApplication::SeedRandom(unsigned int seed)
{
    srand(seed);
}

int ITarrowApplication::RandomInt(int min, int max)
{
    // 64 bits are needed because the full int range does not fit in 32. Both ends are included:
    // for -2 to 3 the range is 6, and a rand() of 10 gives -2 + 4 = 2. A max below min returns
    // min.
    const int64_t range = (int64_t)max - (int64_t)min + 1;
    if (range <= 0) return min;
    return (int)((int64_t)min + (int64_t)rand() % range);
}

float ITarrowApplication::RandomFloat(float min, float max)
{
    float value = min + (max - min) * (float)((double)rand() * (1.0 / 2147483648.0));
    // Rounding to float can reach the end of the range.
    if (value == max && max != min) value = nextafterf(max, min);
    return value;
}

double ITarrowApplication::RandomDouble(double min, double max)
{
    // Unlike RandomFloat, this can return max, when rand() gives 2147483647.
    return min + (max - min) * (double)rand() / 2147483647.0;
}

// Palettes

int ITarrowApplication::SetPalette(const uint32_t* colors)
{
    if (!palette) {
        palette = new (std::nothrow) uint32_t[256];
        if (!palette) return TARROW_ERR_MEMORY;
    }
    if (colors) {
        memcpy(palette, colors, 256 * sizeof(uint32_t));
    } else {
        for (uint32_t i = 0; i < 256; i++) {
            // Default colours take 3 bits of red, 3 of green and 2 of blue from the index: 100 is
            // 011 001 00, giving 109, 36, 0.
            uint32_t r = ((i >> 5) & 7) * 255 / 7;
            uint32_t g = ((i >> 2) & 7) * 255 / 7;
            uint32_t b = (i & 3) * 85;
            palette[i] = (r << 16) | (g << 8) | b;
        }
    }
    if (!inversePalette) {
        inversePalette = new (std::nothrow) uint8_t[4096];
        if (!inversePalette) return TARROW_ERR_MEMORY;
    }
    for (uint32_t i = 0; i < 4096; i++) {
        // The reverse index holds 4 bits per channel, red highest: 0xF80 stands for colour
        // 0xF08000.
        uint32_t color = ((((i >> 8) & 15) << 4) << 16) | ((((i >> 4) & 15) << 4) << 8) | ((i & 15) << 4);
        inversePalette[i] = FindNearestColor(palette, color);
    }
    return TARROW_OK;
}

const uint8_t* ITarrowApplication::GetInversePalette()
{
    // Also creates the default palette. The result is null if memory runs out.
    if (!inversePalette) SetPalette(nullptr);
    return inversePalette;
}

uint8_t ITarrowApplication::FindNearestColor(const uint32_t* colors, uint32_t color)
{
    if (!colors) return 0;
    const uint32_t rgb = color & 0x00FFFFFF;
    const int r = (int)((rgb >> 16) & 0xFF), g = (int)((rgb >> 8) & 0xFF), b = (int)(rgb & 0xFF);
    int best = 255;
    // The largest possible distance is 765, so entry 0 always replaces this start value. Ties keep
    // the lowest index.
    int bestDistance = 100000;
    for (int i = 0; i < 256; i++) {
        const uint32_t entry = colors[i];
        if (entry == rgb) return (uint8_t)i;
        const int distance = abs((int)((entry >> 16) & 0xFF) - r) + abs((int)((entry >> 8) & 0xFF) - g) +
                             abs((int)(entry & 0xFF) - b);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return (uint8_t)best;
}

// Pixel formats

int ITarrowApplication::GetBitsPerPixel(TarrowPixelFormat format)
{
    switch (format) {
    case 1: return 8;
    case 2: case 3: case 4: return 16;
    case 5: return 24;
    case 6: case 7: return 32;
    default: return 0;
    }
}

int ITarrowApplication::GetPixelFormatForDepth(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 14: return 2;
    case 15: return 3;
    case 16: return 4;
    // Depth 24 shares format 6 with 32, for which GetBitsPerPixel answers 32.
    case 24: case 32: return 6;
    default: return -1;
    }
}

// A modal dialog with the text; blocks until it is closed.
int ITarrowApplication::ShowMessageBox(const CTarrowString& caption, const CTarrowString& text)
{
    if (text.IsEmpty() || !gdk_display_get_default()) return 0;
    char captionText[1024];
    char bodyText[1024];
    TE_ToCharsLimited(caption, captionText, 1023);
    TE_ToCharsLimited(text, bodyText, 1023);

    // The dialog has no buttons, so gtk_dialog_run lasts until the dialog itself is closed.
    GtkWidget* dialog = gtk_dialog_new_with_buttons(captionText, nullptr, GTK_DIALOG_MODAL, (const char*)nullptr);
    GtkWidget* label = gtk_label_new(bodyText);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return 0;
}
