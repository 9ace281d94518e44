#include "client/VorlSettings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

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
    bool memory;   // a text could not be allocated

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
        if (!units) {
            memory = true;
            return false;
        }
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

// One entry of the file: name, type and the value of its type; false when
// the data ends inside it. A type of no known size keeps no value, and no
// value bytes are read for it.
bool ReadEntry(Reader& in, CVorlSettingsEntry& entry)
{
    CTarrowString name;
    uint32_t type, bits;
    if (!in.Units(name) || !in.U16(type)) return false;
    entry.name = std::move(name);
    switch (type) {
    case VORL_SETTING_INT:
        if (!in.U32(bits)) return false;
        entry.SetInt((int32_t)bits);
        return true;
    case VORL_SETTING_BOOL:
        if (!in.U32(bits)) return false;
        entry.SetBool((int32_t)bits);
        return true;
    case VORL_SETTING_FLOAT: {
        if (!in.U32(bits)) return false;
        float f;
        memcpy(&f, &bits, sizeof f);
        entry.SetFloat(f);
        return true;
    }
    case VORL_SETTING_STRING: {
        CTarrowString value;
        if (!in.Units(value)) return false;
        entry.SetString(value);
        if (entry.stringValue.GetLength() != value.GetLength()) in.memory = true;
        return !in.memory;
    }
    default:
        return true;
    }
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
    // One named entry as the file holds it.
    void Entry(const CVorlSettingsEntry& e)
    {
        Units(e.name);
        U16((uint32_t)e.type & 0xFFFF);
        switch (e.type) {
        case VORL_SETTING_INT: U32((uint32_t)e.intValue); break;
        case VORL_SETTING_BOOL: U32((uint32_t)e.boolValue); break;
        case VORL_SETTING_STRING: Units(e.stringValue); break;
        default: {
            uint32_t bits;
            memcpy(&bits, &e.floatValue, sizeof bits);
            U32(bits);
            break;
        }
        }
    }
};

// The bytes an entry takes in the file (none for an unnamed one, which is not written).
size_t EntryBytes(const CVorlSettingsEntry& e)
{
    if (e.name.IsEmpty()) return 0;
    Writer w = { nullptr, 0 };
    w.Entry(e);
    return w.at;
}

// Bytes a cut frees beyond the limit for the program's own entries to grow.
const size_t kGrowthRoom = 4096;

// The keys the platform writes.
const char* const kPlatformKeys[] = {
    // preferences and counters
    "__Vorl_Sounds_Mute", "__Vorl_Sounds_Volume", "__Vorl_Music_Mute", "__Vorl_Music_Volume",
    "__Vorl_Vibrations", "__Vorl_TimesLaunched", "__Vorl_TimesLoggedIn",
    // the remembered login
    "__Vorl_AutoLogin", "__Vorl_Username", "__Vorl_Password", "__Vorl_FirstRun",
};
const int kPlatformKeyCount = (int)(sizeof kPlatformKeys / sizeof kPlatformKeys[0]);

bool SameText(const CTarrowString& s, const char* text)
{
    const int n = s.GetLength();
    for (int i = 0; i < n; i++)
        if (!text[i] || s[i] != (TarrowChar)(uint8_t)text[i]) return false;
    return text[n] == 0;
}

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
    if (result == TARROW_ERR_FORMAT) {
        CVorlFileWriter::Kept kept;
        if (CVorlFileWriter::KeepDamaged(path, "entries", entries.count, kept) != TARROW_OK) keepDamaged = 1;
        // The file itself went to its copy: what was read takes its place.
        if (kept.how == CVorlFileWriter::Kept::MOVED) Save();
    }
    return result;
}

TarrowResult CVorlSettings::Read(const uint8_t* data, int size)
{
    if (!data || size < 0) return TARROW_ERR_ARGUMENT;
    Reader in = { data, (size_t)size, 0, false };
    uint32_t version = 0, count = 0;
    const bool hasVersion = in.U32(version);
    if (hasVersion && version != kVersion) return TARROW_ERR_BAD_FORMAT;
    const bool hasCount = hasVersion && in.U32(count);

    // Entry by entry, each taken once it read whole, on to the end of the
    // data: entries past the count are kept too (a count that disagrees
    // with the entries is damage, and the first save would drop them). The
    // first entry that does not read whole ends the file. Collected apart,
    // in a list that doubles (time linear in the entries), and handed over
    // whole, so that running out of memory leaves the entries as they were.
    CTarrowPtrList read;
    bool whole = hasCount;
    while (whole && in.at < in.size) {
        CVorlSettingsEntry* entry = new (std::nothrow) CVorlSettingsEntry();
        if (read.spare == 0) read.Grow(read.count);
        if (!entry || read.spare == 0) {
            delete entry;
            DeleteAll(read);
            return TARROW_ERR_MEMORY;
        }
        whole = ReadEntry(in, *entry);
        if (in.memory) {
            delete entry;
            DeleteAll(read);
            return TARROW_ERR_MEMORY;
        }
        if (whole) read.Add(entry);
        else delete entry;
    }
    DeleteEntries();
    entries.TakeFrom(read);
    return whole && (uint32_t)entries.count == count ? TARROW_OK : TARROW_ERR_FORMAT;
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
            if (!e->name.IsEmpty()) w.Entry(*e);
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

TarrowResult CVorlSettings::AddProgramKey(const char* name)
{
    if (!name || !*name) return TARROW_ERR_ARGUMENT;
    if (IsProgramKey(CTarrowString(name))) return TARROW_OK;
    return addedKeys.Add(name);
}

int CVorlSettings::ProgramKey(const CTarrowString& name) const
{
    for (int k = 0; k < kPlatformKeyCount; k++)
        if (SameText(name, kPlatformKeys[k])) return k;
    for (int k = 0; k < addedKeys.GetCount(); k++)
        if (SameText(name, addedKeys[k])) return kPlatformKeyCount + k;
    return -1;
}

int CVorlSettings::IsProgramKey(const CTarrowString& name) const
{
    return ProgramKey(name) >= 0;
}

TarrowResult CVorlSettings::FitReadLimit()
{
    const int n = entries.count;
    size_t total = 8;
    for (int i = 0; i < n; i++) total += EntryBytes(*GetEntry(i));
    if (total <= (size_t)CVorlFileWriter::READ_LIMIT) return TARROW_OK;

    // Per entry: its bytes and whether it is the program's own (the first
    // entry of a name the program writes); the order in which they go.
    struct Candidate {
        size_t bytes;
        int own;
        int index;
    };
    const int keys = kPlatformKeyCount + addedKeys.GetCount();
    Candidate* order = new (std::nothrow) Candidate[n > 0 ? n : 1];
    bool* out = new (std::nothrow) bool[n > 0 ? n : 1];
    bool* seen = new (std::nothrow) bool[keys]();
    if (!order || !out || !seen) {
        delete[] order;
        delete[] out;
        delete[] seen;
        return TARROW_ERR_MEMORY;
    }
    for (int i = 0; i < n; i++) {
        const CVorlSettingsEntry* e = GetEntry(i);
        const int key = ProgramKey(e->name);
        const int first = key >= 0 && !seen[key];
        if (first) seen[key] = true;
        order[i] = { EntryBytes(*e), first, i };
        out[i] = false;
    }
    delete[] seen;
    std::sort(order, order + n, [](const Candidate& a, const Candidate& b) {
        if (a.own != b.own) return a.own < b.own;
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.index < b.index;
    });
    // Foreign entries go until the room the program's own may grow into is
    // free too (a sealed password, counters), so that one cut serves a run;
    // its own only as far as the limit needs.
    int dropped = 0, own = 0;
    for (int k = 0; k < n; k++) {
        const size_t target = (size_t)CVorlFileWriter::READ_LIMIT - (order[k].own ? 0 : kGrowthRoom);
        if (total <= target || order[k].bytes == 0) continue;   // unnamed: never written
        out[order[k].index] = true;
        total -= order[k].bytes;
        dropped++;
        own += order[k].own;
    }
    delete[] order;

    char file[1024];
    CVorlFileWriter::ToChars(path, file, (int)sizeof file);
    // Every cut keeps the file as it is on disk (kept once: a copy of it
    // made earlier, as of a damaged file not saved over yet, serves).
    CVorlFileWriter::Kept kept;
    CVorlFileWriter::PutAside(path, kept);
    char why[2048];
    CVorlFileWriter::NoCopyReason(path, kept, why, (int)sizeof why);
    if (!kept.MayWriteOver()) {
        delete[] out;
        keepDamaged = 1;
        fprintf(stderr,
                "%s: %d entries would have to be left out to stay within the %d bytes read back, and %s, so the "
                "file is left as it is and nothing is saved over it\n",
                file, dropped, (int)CVorlFileWriter::READ_LIMIT, why);
        return TARROW_ERR_OPEN;
    }
    // Compacted in place, in list order.
    int at = 0;
    for (int i = 0; i < n; i++) {
        CVorlSettingsEntry* e = GetEntry(i);
        if (out[i])
            delete e;
        else
            entries.SetAt(at++, e);
    }
    while (entries.count > at) entries.RemoveAt(entries.count - 1);
    delete[] out;
    // What became of the file as it was.
    char after[2400];
    if (kept.how == CVorlFileWriter::Kept::NO_FILE) {
        snprintf(after, sizeof after, "there was no file to keep");
    } else if (kept.how == CVorlFileWriter::Kept::NAMES_TAKEN) {
        snprintf(after, sizeof after, "%s, so the file as it was is not kept", why);
    } else {
        char copy[1024];
        CVorlFileWriter::ToChars(kept.copy, copy, (int)sizeof copy);
        snprintf(after, sizeof after, "the file as it was is in %s", copy);
    }
    fprintf(stderr,
            "%s: %d entries (%d of them the program's own) are left out to stay within the %d bytes read back; %s\n",
            file, dropped, own, (int)CVorlFileWriter::READ_LIMIT, after);
    return TARROW_OK;
}

TarrowResult CVorlSettings::Save()
{
    // A copy that could not be made is tried again at each save.
    if (keepDamaged && CVorlFileWriter::KeepAgain(path) != TARROW_OK) return TARROW_ERR_OPEN;
    keepDamaged = 0;
    const TarrowResult fitted = FitReadLimit();
    if (fitted != TARROW_OK) return fitted;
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
