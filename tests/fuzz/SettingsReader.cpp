// Reads arbitrary bytes as "stats.dat". The entries a file gives, whole or
// up to its damage, must write back to an image that parses whole to the
// same entries; a file of another version must leave the store's entries as
// they were.
#include "client/VorlSettings.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    // An exact-size copy, so that reading past the input is caught.
    std::vector<uint8_t> input(data, data + size);
    CVorlSettings store;
    store.AddEntry(CTarrowString("kept"))->SetInt(7);
    const int result = store.Read(input.data(), (int)input.size());
    if (result != 1 && result != 4) {
        if (store.GetEntryCount() != 1 || store.GetInt(CTarrowString("kept"), 0) != 7) abort();
        store.DeleteEntries();
        return 0;
    }
    uint8_t* image = nullptr;
    const int written = store.Write(&image);
    if (written < 8) abort();
    CVorlSettings again;
    if (again.Read(image, written) != 1) abort();
    int named = 0;
    for (int i = 0; i < store.GetEntryCount(); i++) {
        const CVorlSettingsEntry* e = store.GetEntry(i);
        if (e->name.IsEmpty()) continue;
        const CVorlSettingsEntry* f = again.GetEntry(named++);
        if (!f || !(f->name == e->name) || f->type != e->type || f->intValue != e->intValue ||
            f->boolValue != e->boolValue || !(f->stringValue == e->stringValue) ||
            memcmp(&f->floatValue, &e->floatValue, sizeof(float)) != 0)
            abort();
    }
    if (named != again.GetEntryCount()) abort();
    delete[] image;
    store.DeleteEntries();
    again.DeleteEntries();
    return 0;
}
