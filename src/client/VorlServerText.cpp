/*
 * Strips colour codes from a text in repeated passes, until one finds none.
 */
#include "client/VorlServerText.h"

#include <vector>

#include "graphics/TarrowBitmapFont.h"

CTarrowString CVorlServerText::StripColorCodes(const CTarrowString& text)
{
    CTarrowString current(text);
    for (;;) {
        const int length = current.GetLength();
        std::vector<TarrowChar> kept;
        kept.reserve((size_t)length + 1);
        bool removed = false;
        for (int i = 0; i < length;) {
            if (CTarrowBitmapFont::ParseColourCode(current, i, nullptr)) {
                i += CTarrowBitmapFont::COLOR_CODE_LENGTH;
                removed = true;
                continue;
            }
            kept.push_back(current[i]);
            i++;
        }
        // Each further pass follows one that shortened the text, so the loop ends; a text without
        // codes comes back after a single pass.
        if (!removed) return current;
        kept.push_back(0);
        current = CTarrowString(kept.data());
    }
}
