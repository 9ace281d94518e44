#include "client/VorlSettings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "app/TarrowApplication.h"
#include "client/VorlFileWriter.h"
#include "core/TarrowFile.h"

namespace {

const uint32_t kVersion = 1;

// Bounded little-endian reader over the file image.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;

    bool Has(uint64_t bytes) const { return bytes <= size - at; }
    bool U16(uint32_t& out)
    {
        if (!Has(2)) return false;
        out = TE_ReadU16LE(data + at);
        at += 2;
        return true;
    }
    bool U32(uint32_t& out)
    {
        if (!Has(4)) return false;
        out = TE_ReadU32LE(data + at);
        at += 4;
        return true;
    }
    // A length-prefixed run of UTF-16LE units.
    bool Units(CTarrowString& out)
    {
        uint32_t n;
        if (!U32(n) || !Has((uint64_t)n * 2)) return false;
        out.Empty();
        if (n == 0) return true;
        TarrowChar* units = out.AllocBuffer((int)n + 1);
        if (!units) return false;
        for (uint32_t i = 0; i < n; i++) units[i] = (TarrowChar)TE_ReadU16LE(data + at + 2 * i);
        at += (size_t)n * 2;
        return true;
    }
};

void DeleteAll(void* const* items, int n)
{
    for (int i = 0; i < n; i++) delete (CVorlSettingsEntry*)items[i];
}

void DeleteAll(CTarrowPtrList& list)
{
    DeleteAll(list.items, list.count);
    list.RemoveAll();
}

void DeleteAll(std::vector<void*>& list)
{
    DeleteAll(list.data(), (int)list.size());
    list.clear();
}

// Bytes of the file image, written by Write.
struct Writer {
    uint8_t* out;
    size_t at;

    void U16(uint32_t v)
    {
        if (out) {
            out[at] = (uint8_t)v;
            out[at + 1] = (uint8_t)(v >> 8);
        }
        at += 2;
    }
    void U32(uint32_t v)
    {
        if (out) TE_WriteU32LE(out + at, v);
        at += 4;
    }
    void Units(const CTarrowString& s)
    {
        const int n = s.GetLength();
        U32((uint32_t)n);
        for (int i = 0; i < n; i++) U16(s[i]);
    }
};

}

CVorlSettings::CVorlSettings() : application(nullptr), keepDamaged(0) {}

CVorlSettings::~CVorlSettings()
{
    entries.RemoveAll();
}

int CVorlSettings::Attach(ITarrowApplication* app)
{
    application = app;
    if (application) application->GetUserDataPath(path, CTarrowString("stats.dat"));
    Load();
    return TARROW_OK;
}

TarrowResult CVorlSettings::Load()
{
    CTarrowFile file;
    const TarrowResult opened = file.Open(path, TARROW_FILE_READ);
    if (opened != TARROW_OK) return opened;
    int size = file.GetSize();
    if (size < 0) size = 0;
    // Far larger than the program writes: damaged, whatever its start holds.
    const bool oversized = size > CVorlFileWriter::READ_LIMIT;
    if (oversized) size = CVorlFileWriter::READ_LIMIT;
    uint8_t* data = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (!data) return TARROW_ERR_MEMORY;
    const int got = file.Read(data, size);
    file.Close();
    TarrowResult result = Read(data, got > 0 ? got : 0);
    delete[] data;
    if (oversized && result == TARROW_OK) result = TARROW_ERR_FORMAT;
    if (result == TARROW_ERR_FORMAT && CVorlFileWriter::KeepDamaged(path, "entries", entries.count) != TARROW_OK)
        keepDamaged = 1;
    return result;
}

TarrowResult CVorlSettings::Read(const uint8_t* data, int size)
{
    if (!data || size < 0) return TARROW_ERR_ARGUMENT;
    Reader in = { data, (size_t)size, 0 };
    uint32_t version = 0, count = 0;
    const bool hasVersion = in.U32(version);
    if (hasVersion && version != kVersion) return TARROW_ERR_BAD_FORMAT;
    const bool hasCount = hasVersion && in.U32(count);

    // Entry by entry, each taken once it read whole; the first one that does
    // not ends the file. Collected apart and handed over in one run, so that
    // the time stays linear in the entries.
    std::vector<void*> read;
    bool whole = hasCount;
    for (uint32_t i = 0; whole && i < count; i++) {
        CTarrowString name;
        uint32_t type, bits;
        if (!in.Units(name) || !in.U16(type)) {
            whole = false;
            break;
        }
        CVorlSettingsEntry* entry = new (std::nothrow) CVorlSettingsEntry();
        if (!entry) {
            DeleteAll(read);
            return TARROW_ERR_MEMORY;
        }
        entry->name = name;
        switch (type) {
        case VORL_SETTING_INT:
            whole = in.U32(bits);
            if (whole) entry->SetInt((int32_t)bits);
            break;
        case VORL_SETTING_BOOL:
            whole = in.U32(bits);
            if (whole) entry->SetBool((int32_t)bits);
            break;
        case VORL_SETTING_FLOAT:
            whole = in.U32(bits);
            if (whole) {
                float f;
                memcpy(&f, &bits, sizeof f);
                entry->SetFloat(f);
            }
            break;
        case VORL_SETTING_STRING: {
            CTarrowString value;
            whole = in.Units(value);
            if (whole) entry->SetString(value);
            break;
        }
        default:
            // A type of no known size: the entry keeps no value, and no value bytes are read.
            break;
        }
        if (whole) read.push_back(entry);
        else delete entry;
    }
    // The new list is made before the old entries go, so that running out
    // of memory leaves them as they were.
    CTarrowPtrList fresh;
    if (!read.empty() && fresh.AddAll(read.data(), (int)read.size()) != (int)read.size()) {
        DeleteAll(read);
        return TARROW_ERR_MEMORY;
    }
    DeleteEntries();
    entries.items = fresh.items;
    entries.count = fresh.count;
    entries.spare = fresh.spare;
    fresh.items = nullptr;
    fresh.count = fresh.spare = 0;
    return whole ? TARROW_OK : TARROW_ERR_FORMAT;
}

int CVorlSettings::Write(uint8_t** data) const
{
    // First pass measures, the second writes.
    Writer w = { nullptr, 0 };
    uint8_t* buffer = nullptr;
    for (int pass = 0; pass < 2; pass++) {
        uint32_t named = 0;
        for (int i = 0; i < entries.count; i++)
            if (!GetEntry(i)->name.IsEmpty()) named++;
        w.at = 0;
        w.U32(kVersion);
        w.U32(named);
        for (int i = 0; i < entries.count; i++) {
            const CVorlSettingsEntry* e = GetEntry(i);
            if (e->name.IsEmpty()) continue;
            w.Units(e->name);
            w.U16((uint32_t)e->type & 0xFFFF);
            switch (e->type) {
            case VORL_SETTING_INT: w.U32((uint32_t)e->intValue); break;
            case VORL_SETTING_BOOL: w.U32((uint32_t)e->boolValue); break;
            case VORL_SETTING_STRING: w.Units(e->stringValue); break;
            default: {
                uint32_t bits;
                memcpy(&bits, &e->floatValue, sizeof bits);
                w.U32(bits);
                break;
            }
            }
        }
        if (pass == 0) {
            buffer = new (std::nothrow) uint8_t[w.at];
            if (!buffer) return 0;
            w.out = buffer;
        }
    }
    *data = buffer;
    return (int)w.at;
}

TarrowResult CVorlSettings::Save()
{
    if (keepDamaged) return TARROW_ERR_OPEN;
    uint8_t* data = nullptr;
    const int size = Write(&data);
    if (size <= 0) return TARROW_ERR_MEMORY;
    // Owner-only: the store holds the remembered login.
    const TarrowResult result = CVorlFileWriter::Replace(path, data, size);
    delete[] data;
    return result;
}

CVorlSettingsEntry* CVorlSettings::FindEntry(const CTarrowString& name) const
{
    for (int i = 0; i < entries.count; i++) {
        CVorlSettingsEntry* e = GetEntry(i);
        if (e->name == name) return e;
    }
    return nullptr;
}

CVorlSettingsEntry* CVorlSettings::AddEntry(const CTarrowString& name)
{
    CVorlSettingsEntry* e = new (std::nothrow) CVorlSettingsEntry();
    if (!e) return nullptr;
    e->name = name;
    const int before = entries.count;
    if (entries.Add(e) == before) {
        delete e;
        return nullptr;
    }
    return e;
}

int CVorlSettings::RemoveEntryAt(int index)
{
    if (index < 0 || index >= entries.count) return 0;
    delete GetEntry(index);
    entries.RemoveAt(index);
    return 1;
}

int CVorlSettings::RemoveEntry(const CTarrowString& name)
{
    for (int i = 0; i < entries.count; i++)
        if (GetEntry(i)->name == name) return RemoveEntryAt(i);
    return 0;
}

int CVorlSettings::RemoveEntry(CVorlSettingsEntry* entry)
{
    for (int i = 0; i < entries.count; i++)
        if (GetEntry(i) == entry) return RemoveEntryAt(i);
    return 0;
}

CVorlSettingsEntry* CVorlSettings::GetEntry(int index) const
{
    if (index < 0 || index >= entries.count) return nullptr;
    return (CVorlSettingsEntry*)entries.items[index];
}

void CVorlSettings::DeleteEntries()
{
    DeleteAll(entries);
}

int CVorlSettings::GetInt(const CTarrowString& name, int def) const
{
    const CVorlSettingsEntry* e = FindEntry(name);
    return e ? e->GetInt() : def;
}

int CVorlSettings::GetBool(const CTarrowString& name, int def) const
{
    const CVorlSettingsEntry* e = FindEntry(name);
    return e ? e->GetBool() : def;
}

CTarrowString CVorlSettings::GetString(const CTarrowString& name, const CTarrowString& def) const
{
    const CVorlSettingsEntry* e = FindEntry(name);
    return e ? e->GetString() : def;
}

float CVorlSettings::GetFloat(const CTarrowString& name, float def) const
{
    const CVorlSettingsEntry* e = FindEntry(name);
    return e ? e->GetFloat() : def;
}

CVorlSettingsEntry* CVorlSettings::GetOrAddEntry(const CTarrowString& name)
{
    CVorlSettingsEntry* e = FindEntry(name);
    return e ? e : AddEntry(name);
}

void CVorlSettings::AddPlatformDefaults()
{
    static const struct {
        const char* name;
        int type;
        int value;
    } defaults[] = {
        { "__Vorl_Sounds_Mute", VORL_SETTING_BOOL, 0 },  { "__Vorl_Sounds_Volume", VORL_SETTING_INT, -2000 },
        { "__Vorl_Music_Mute", VORL_SETTING_BOOL, 0 },   { "__Vorl_Music_Volume", VORL_SETTING_INT, -2000 },
        { "__Vorl_Vibrations", VORL_SETTING_BOOL, 1 },
    };
    for (const auto& d : defaults) {
        const CTarrowString name(d.name);
        if (FindEntry(name)) continue;
        CVorlSettingsEntry* e = AddEntry(name);
        if (!e) continue;
        if (d.type == VORL_SETTING_BOOL) e->SetBool(d.value);
        else e->SetInt(d.value);
    }
}

int CVorlSettings::CountLaunch()
{
    const CTarrowString name("__Vorl_TimesLaunched");
    CVorlSettingsEntry* e = FindEntry(name);
    const int count = e ? e->GetInt() + 1 : 1;
    e = e ? e : AddEntry(name);
    if (e) e->SetInt(count);
    return count;
}
