/*
 * Builds a game's achievement set from a text in a media pack, then marks as unlocked those listed
 * in a small binary file, and writes that file back on request. Init runs the steps in order: it
 * adds the set, LoadDescriptions passes the text to ParseDescriptions, which fills the set, and
 * LoadUnlocks looks up each stored id in it. The parser methods share a position that each moves
 * past what it consumed. Two flags carry what loading found about the file over to SaveUnlocks,
 * which may then hold back from overwriting it.
 */
#include "client/VorlAchievementStation.h"

#include <new>
#include <vector>

#include "app/TarrowApplication.h"
#include "client/VorlAchievement.h"
#include "client/VorlAchievementSet.h"
#include "client/VorlFileWriter.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"

namespace {

const uint32_t kUnlockVersion = 1;
const int kEntrySize = 16;

// Only these characters end a token, so braces and keywords must stand apart: "{name" is read as
// one token.
bool IsSeparator(TarrowChar c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

CTarrowString FromUnits(const TarrowChar* text, int start, int end)
{
    // The slice has no terminator of its own, so it is copied and given one; start equal to end
    // gives an empty string.
    std::vector<TarrowChar> units(text + start, text + end);
    units.push_back(0);
    return CTarrowString(units.data());
}

bool Is(const CTarrowString& token, const char* word)
{
    return token == CTarrowString(word);
}

void PutU16(uint8_t* p, int v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Sign-extends, so that a negative field survives the round trip: PutU16 stores -1 as FF FF and
// this returns -1.
int GetS16(const uint8_t* p)
{
    return (int)(int16_t)TE_ReadU16LE(p);
}

}

CVorlAchievementStation::CVorlAchievementStation()
    : application(nullptr), gameId(0), keepUnreadFile(0), keepDamagedFile(0)
{
}

CVorlAchievementStation::~CVorlAchievementStation()
{
    sets.RemoveAll();
    components.RemoveAll();
}

TarrowResult CVorlAchievementStation::Init(ITarrowApplication* app, int game, const CTarrowString& path)
{
    application = app;
    gameId = game;
    packPath = path;
    if (application) application->GetUserDataPath(unlockPath, CTarrowString("ach.dat"));
    CVorlAchievementSet* set = new (std::nothrow) CVorlAchievementSet();
    if (!set) return TARROW_ERR_MEMORY;
    set->Init(this, game);
    const int before = sets.GetCount();
    // The set must be in the list before the loads below, which find it through FindSet. If one of
    // them fails, it stays there until Clear.
    if (sets.Add(set) == before) {
        delete set;
        return TARROW_ERR_MEMORY;
    }
    const TarrowResult texts = LoadDescriptions();
    if (texts != TARROW_OK) return texts;
    const TarrowResult unlocks = LoadUnlocks();
    switch (unlocks) {
    case TARROW_OK:
    case TARROW_ERR_OPEN:
    case TARROW_ERR_FORMAT:
        return TARROW_OK;
    case TARROW_ERR_BAD_FORMAT:
        // Not ours to read: start with no unlocks and leave the file alone.
        keepUnreadFile = 1;
        return TARROW_OK;
    default:
        return unlocks;
    }
}

void CVorlAchievementStation::Clear()
{
    for (int i = 0; i < sets.GetCount(); i++) {
        CVorlAchievementSet* set = GetSet(i);
        set->Clear();
        delete set;
    }
    sets.RemoveAll();
    for (int i = 0; i < components.GetCount(); i++) GetComponent(i)->Release();
    components.RemoveAll();
}

CVorlAchievementSet* CVorlAchievementStation::FindSet(int game) const
{
    for (int i = 0; i < sets.GetCount(); i++)
        if (GetSet(i)->gameId == game) return GetSet(i);
    return nullptr;
}

CVorlAchievementSet* CVorlAchievementStation::GetSet(int index) const
{
    if (index < 0 || index >= sets.GetCount()) return nullptr;
    return (CVorlAchievementSet*)sets[index];
}

TarrowResult CVorlAchievementStation::OpenPack(CTarrowMediaPack* pack)
{
    return pack->Open(packPath, CTarrowString());
}

TarrowResult CVorlAchievementStation::LoadDescriptions()
{
    CTarrowMediaPack pack;
    const TarrowResult opened = OpenPack(&pack);
    if (opened != TARROW_OK) return opened;
    const int size = pack.Find(CTarrowString("ach_EN.txt"), 0);
    if (size <= 0) {
        pack.Close();
        return TARROW_ERR_NOT_FOUND;
    }
    uint8_t* bytes = new (std::nothrow) uint8_t[size];
    if (!bytes) {
        pack.Close();
        return TARROW_ERR_MEMORY;
    }
    const int got = pack.GetStream()->Read(bytes, size);
    pack.Close();
    // Two bytes make a unit, and an odd last byte is dropped: 7 bytes read give 3 units. A failed
    // read gives none, so the text is empty and no achievement is added.
    const int units = (got > 0 ? got : 0) / 2;
    std::vector<TarrowChar> text;
    text.reserve((size_t)units);
    for (int i = 0; i < units; i++) {
        const TarrowChar c = (TarrowChar)TE_ReadU16LE(bytes + 2 * i);
        if (c == 0) break;
        text.push_back(c);
    }
    delete[] bytes;
    int start = 0;
    if (!text.empty() && (text[0] == 0xFEFF || text[0] == 0xFFFE)) start = 1;
    return ParseDescriptions(text.data() + start, (int)text.size() - start);
}

TarrowResult CVorlAchievementStation::ParseDescriptions(const TarrowChar* text, int count)
{
    CVorlAchievementSet* set = FindSet(gameId);
    int position = 0;
    // ParseAchievement consumes its own braces, so only other blocks move depth. An extra closing
    // brace takes it to -1, which still counts as top level.
    int depth = 0;
    for (;;) {
        const CTarrowString token = ReadToken(text, count, &position);
        if (token.GetLength() == 0) break;
        if (Is(token, "{")) {
            depth++;
        } else if (Is(token, "}")) {
            depth--;
        } else if (depth <= 0 && Is(token, "achievement")) {
            ParseAchievement(text, count, &position, set);
        }
    }
    return TARROW_OK;
}

CTarrowString CVorlAchievementStation::ReadToken(const TarrowChar* text, int count, int* position)
{
    int p = *position;
    while (p < count && IsSeparator(text[p])) p++;
    const int start = p;
    while (p < count && !IsSeparator(text[p])) p++;
    *position = p;
    return start < p ? FromUnits(text, start, p) : CTarrowString();
}

// There are no escapes: the next quote ends the string. With position at 4 in name "Run", the
// opening quote is at 5, the text covers 6 to 8 and position becomes 10. Without a closing quote
// the rest of the text is taken; without an opening one the result is empty, and position ends at
// count both times.
CTarrowString CVorlAchievementStation::ReadQuotedString(const TarrowChar* text, int count, int* position)
{
    int p = *position;
    while (p < count && text[p] != '"') p++;
    if (p >= count) {
        *position = count;
        return CTarrowString();
    }
    const int start = ++p;
    while (p < count && text[p] != '"') p++;
    *position = p < count ? p + 1 : count;
    return FromUnits(text, start, p);
}

void CVorlAchievementStation::ParseAchievement(const TarrowChar* text, int count, int* position,
                                               CVorlAchievementSet* set)
{
    int id = 0;
    if (ReadToken(text, count, position).Scan(L"%d", &id) != 1) id = 0;
    if (!Is(ReadToken(text, count, position), "{")) return;
    CTarrowString name, description, surfaceName;
    for (;;) {
        const CTarrowString token = ReadToken(text, count, position);
        // An empty token means the end of the text, so an unclosed block still ends the loop, and
        // what was read up to then can still be added.
        if (token.GetLength() == 0 || Is(token, "}")) break;
        if (Is(token, "name")) {
            name = ReadQuotedString(text, count, position);
        } else if (Is(token, "description")) {
            description = ReadQuotedString(text, count, position);
        } else if (Is(token, "surfaceName")) {
            surfaceName = ReadQuotedString(text, count, position);
        } else if (Is(token, "{")) {
            // Skips the nested block so that its closing brace does not end the achievement and a
            // name or description inside it is not taken for the outer one.
            for (int depth = 1; depth > 0;) {
                const CTarrowString inner = ReadToken(text, count, position);
                if (inner.GetLength() == 0) break;
                if (Is(inner, "{")) depth++;
                else if (Is(inner, "}")) depth--;
            }
        }
    }
    if (name.GetLength() == 0 || !set) return;
    // The icon flag is set even when surfaceName is empty; LoadIcon tests the length too.
    if (CVorlAchievement* a = set->AddAchievement(id, name, description, 0)) a->SetIcon(1, surfaceName);
}

TarrowResult CVorlAchievementStation::LoadUnlocks()
{
    CTarrowFile file;
    const TarrowResult opened = file.Open(unlockPath, TARROW_FILE_READ);
    if (opened != TARROW_OK) return opened;
    uint8_t header[8];
    const int got = file.Read(header, sizeof header);
    // Needs only the version field: a file of 4 to 7 bytes can still be recognised as another
    // version, while a shorter one counts as damaged.
    if (got >= 4 && TE_ReadU32LE(header) != kUnlockVersion) return TARROW_ERR_BAD_FORMAT;
    // Entry by entry, on to the end of what is read: the unlocks that read
    // whole count, those past the count too (a count that disagrees with the
    // entries is damage, and the next save would drop them). A part entry
    // at the end is damage; so is a file far larger than the program
    // writes, after its first READ_LIMIT bytes.
    const bool headed = got == (int)sizeof header;
    const uint32_t n = headed ? TE_ReadU32LE(header + 4) : 0;
    const uint32_t readable = (uint32_t)((CVorlFileWriter::READ_LIMIT - (int)sizeof header) / kEntrySize);
    const bool oversized = file.GetSize() > CVorlFileWriter::READ_LIMIT;
    CVorlAchievementSet* set = FindSet(gameId);
    uint32_t taken = 0;
    while (headed && taken < readable) {
        uint8_t e[kEntrySize];
        if (file.Read(e, kEntrySize) != kEntrySize) break;
        // Counted before the lookup, so an entry whose id is not in the set does not make the file
        // look damaged.
        taken++;
        CVorlAchievement* a = set ? set->FindAchievement((int)TE_ReadU32LE(e)) : nullptr;
        if (!a) continue;
        a->SetUnlocked(1);
        CTarrowDateTime time;
        time.SetYear(GetS16(e + 4));
        time.SetMonth(GetS16(e + 6));
        time.SetDay(GetS16(e + 8));
        time.SetHour(GetS16(e + 10));
        time.SetMinute(GetS16(e + 12));
        time.SetSecond(GetS16(e + 14));
        a->SetUnlockTime(time);
    }
    // Whole: the count's entries and not a byte more.
    const int64_t expected = (int64_t)sizeof header + (int64_t)kEntrySize * taken;
    // For n = 3 the file must be 8 + 3 * 16 = 56 bytes. One of 60 bytes also gives 3 entries, but
    // its 4 extra bytes make it damaged.
    const bool whole = headed && taken == n && (int64_t)file.GetSize() == expected;
    // Closed before KeepDamaged, which may move the file.
    file.Close();
    if (whole && !oversized) return TARROW_OK;
    CVorlFileWriter::Kept kept;
    if (CVorlFileWriter::KeepDamaged(unlockPath, "unlocks", (int)taken, kept) != TARROW_OK) keepDamagedFile = 1;
    // The file itself went to its copy: the unlocks read take its place.
    if (kept.how == CVorlFileWriter::Kept::MOVED) SaveUnlocks();
    return TARROW_ERR_FORMAT;
}

TarrowResult CVorlAchievementStation::SaveUnlocks()
{
    CVorlAchievementSet* set = FindSet(gameId);
    if (!set) return TARROW_ERR_NOT_FOUND;
    // A copy that could not be made is tried again at each save.
    if (keepDamagedFile && CVorlFileWriter::KeepAgain(unlockPath) != TARROW_OK) return TARROW_ERR_OPEN;
    keepDamagedFile = 0;
    // Room for the header, filled in after the loop once n is known. Two unlocks give 8 + 2 * 16 =
    // 40 bytes.
    std::vector<uint8_t> data(8);
    uint32_t n = 0;
    for (int i = 0; i < set->GetCount(); i++) {
        const CVorlAchievement* a = set->GetAchievement(i);
        if (!a->unlocked || a->name.GetLength() == 0) continue;
        uint8_t e[kEntrySize];
        TE_WriteU32LE(e, (uint32_t)a->id);
        const CTarrowDateTime* t = a->unlockTime;
        PutU16(e + 4, t ? t->year : 0);
        PutU16(e + 6, t ? t->month : 0);
        PutU16(e + 8, t ? t->day : 0);
        PutU16(e + 10, t ? t->hour : 0);
        PutU16(e + 12, t ? t->minute : 0);
        PutU16(e + 14, t ? t->second : 0);
        data.insert(data.end(), e, e + kEntrySize);
        n++;
    }
    // With nothing unlocked, the file of another version is left as it is and the save counts as
    // done.
    if (keepUnreadFile && n == 0) return TARROW_OK;
    TE_WriteU32LE(data.data(), kUnlockVersion);
    TE_WriteU32LE(data.data() + 4, n);
    const TarrowResult result = CVorlFileWriter::Replace(unlockPath, data.data(), (int)data.size());
    // Cleared only after a successful write, so a failed one leaves the test above in force for
    // the next save.
    if (result == TARROW_OK) keepUnreadFile = 0;
    return result;
}

void CVorlAchievementStation::AddComponent(IVorlAchievementComponent* component)
{
    // Null is refused here because the loops over components call methods on each entry without a
    // test.
    if (component) components.Add(component);
}

IVorlAchievementComponent* CVorlAchievementStation::GetComponent(int index) const
{
    if (index < 0 || index >= components.GetCount()) return nullptr;
    return (IVorlAchievementComponent*)components[index];
}

IVorlAchievementComponent* CVorlAchievementStation::FindComponent(const CTarrowString& name) const
{
    for (int i = 0; i < components.GetCount(); i++)
        if (GetComponent(i)->GetName() == name) return GetComponent(i);
    return nullptr;
}

void CVorlAchievementStation::NotifyComponents(int value)
{
    for (int i = 0; i < components.GetCount(); i++) GetComponent(i)->OnNotify(value);
}

void CVorlAchievementStation::NotifyComponentsOther(int value)
{
    for (int i = 0; i < components.GetCount(); i++) GetComponent(i)->OnNotifyOther(value);
}
