// Packs, their indexing and the lookups of the resource manager.
#include "client/VorlResourceManager.h"

#include <new>

#include "app/TarrowApplication.h"
#include "app/TarrowPaths.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowXMLDataNode.h"

namespace {

// Largest first: AddMediaPackForScreen walks it forwards for sizes that fit and backwards for
// larger ones. 240 is left out because it has a place in the order at every screen size.
const int kScreenSizes[] = { 640, 480, 360, 320 };

// The text after the last "." of a bare name; empty when there is none or
// the "." is its first character.
CTarrowString Extension(const CTarrowString& bare)
{
    const int dot = bare.ReverseFindChar('.');
    if (dot <= 0) return CTarrowString();
    return CTarrowString(bare, dot + 1, -1);
}

// Parses the entry the pack's stream stands at (size bytes) into root.
void ParseEntry(CTarrowMediaPack* pack, int size, CTarrowXMLDataNode& root)
{
    CTarrowFile entry;
    if (entry.Share(pack->GetStream()) != TARROW_OK) return;
    root.Read(&entry, size);
    entry.Close();
}

// The first element among a node's children (attributes and text skipped).
CTarrowXMLDataNode* FirstElement(CTarrowXMLDataNode* node)
{
    for (CTarrowXMLDataNode* c = node ? node->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
        if (!c->IsValue()) return c;
    return nullptr;
}

// Reads the flags of a "files" list: path -> flag bit 0 from the attribute.
void ReadFileFlags(CTarrowXMLDataNode* section, const char* attribute,
                   CTarrowMap<CTarrowHashString, int32_t>& flags)
{
    CTarrowXMLDataNode* files = section ? section->FindChild("files") : nullptr;
    CTarrowXMLDataNode* file = files ? files->FindChild("file") : nullptr;
    for (; file; file = file->GetNextSibling()) {
        const char* path = file->GetString("$path", nullptr);
        if (!path) continue;
        const int32_t value = file->GetInt(attribute, 0) != 0 ? 1 : 0;
        // Keys are bare names, as IndexEntry looks the flags up by them, so two paths ending in
        // the same file name share one flag and the later element decides.
        const CTarrowHashString key(CVorlResourceManager::BareName(CTarrowString(path)));
        int32_t* existing = flags.FindValue(key);
        if (existing) *existing = value;
        else flags.Insert(key, value);
    }
}

}

CVorlResourceManager::CVorlResourceManager()
    : application(nullptr), soundEngine(nullptr), nextPackId(0), current(nullptr)
{
}

CVorlResourceManager::~CVorlResourceManager()
{
    ReleaseAll();
}

int CVorlResourceManager::Init(ITarrowApplication* app, CTarrowSoundEngine* engine)
{
    application = app;
    soundEngine = engine;
    // Ids start at 1 because 0 marks a record that came from no pack.
    nextPackId = 1;
    return TARROW_OK;
}

CTarrowString CVorlResourceManager::BareName(const CTarrowString& entryName)
{
    // Both separators are cut in turn: "a/b\c.png" becomes "b\c.png" and then "c.png". A name
    // ending in a separator gives an empty string.
    CTarrowString bare = entryName;
    const int slash = bare.ReverseFindChar('/');
    if (slash >= 0) bare = CTarrowString(bare, slash + 1, -1);
    const int backslash = bare.ReverseFindChar('\\');
    if (backslash >= 0) bare = CTarrowString(bare, backslash + 1, -1);
    return bare;
}

int CVorlResourceManager::GetScreenSide() const
{
    if (!application) return 0;
    ITarrowGraphicsContext* target = application->GetDrawingTarget();
    const int w = target->GetWidth(), h = target->GetHeight();
    return w < h ? w : h;
}

void CVorlResourceManager::DeletePack(SPack* pack)
{
    if (pack->pack) {
        pack->pack->Close();
        delete pack->pack;
    }
    for (int i = 0; i < pack->shadows.count; i++) {
        SShadow* shadow = (SShadow*)pack->shadows.items[i];
        delete shadow->record;
        delete shadow;
    }
    pack->shadows.RemoveAll();
    delete pack;
}

// Adding and removing packs

int CVorlResourceManager::AddMediaPack(const CTarrowString& fileName)
{
    // The pack is opened and indexed before it joins the packs list, and the former current pack
    // closes only at the end, so a file that cannot be opened leaves the packs and indexes as they
    // were.
    CTarrowString path;
    if (resourceFolder.IsEmpty()) {
        TE_GetResourcePath(path, fileName);
    } else {
        path = resourceFolder;
        path.Append(fileName);
    }
    CTarrowMediaPack* media = new (std::nothrow) CTarrowMediaPack();
    if (!media) return 0;
    if (media->Open(path, CTarrowString()) != TARROW_OK) {
        media->Close();
        delete media;
        return 0;
    }
    SPack* pack = new (std::nothrow) SPack();
    if (!pack) {
        media->Close();
        delete media;
        return 0;
    }
    // Ids only count up after Init, so a record left by a removed pack is not mistaken for a newer
    // pack's.
    pack->id = nextPackId++;
    pack->name = fileName;
    pack->path = path;
    pack->pack = media;

    // The flags must be read first, since IndexEntry copies them into the records; the maps are
    // emptied once every entry has been handled.
    ReadMeta(pack);
    for (int i = 0; i < media->GetEntryCount(); i++) IndexEntry(pack, i);
    pack->imageFlags.RemoveAll();
    pack->fontFlags.RemoveAll();

    const int before = packs.count;
    if (packs.Add(pack) == before) {
        // The records stay with pack id that no pack has: loads fail quietly.
        DeletePack(pack);
        return 0;
    }
    if (current && current->pack) {
        current->pack->Close();
        delete current->pack;
        current->pack = nullptr;
    }
    current = pack;
    return 1;
}

void CVorlResourceManager::ReadMeta(SPack* pack)
{
    const int size = pack->pack->Find(CTarrowString("/tpk.meta"), 0);
    if (size <= 0) return;
    CTarrowXMLDataNode root;
    ParseEntry(pack->pack, size, root);
    CTarrowXMLDataNode* top = FirstElement(&root);
    if (top) {
        CTarrowXMLDataNode* image = top->FindChild("image");
        if (image) {
            pack->imageSize = image->GetInt("original_size/$value", 0);
            pack->separateAlpha = image->GetInt("separate_alpha/$value", 0) != 0 ? 1 : 0;
            ReadFileFlags(image, "$no_mipmaps", pack->imageFlags);
        }
        CTarrowXMLDataNode* font = top->FindChild("font");
        if (font) {
            pack->fontSize = font->GetInt("original_size/$value", 0);
            ReadFileFlags(font, "$keep_color", pack->fontFlags);
        }
    }
    root.Clear();
}

void CVorlResourceManager::IndexEntry(SPack* pack, int index)
{
    const CTarrowMediaPackEntry* entry = pack->pack->GetEntry(index);
    if (!entry) return;
    const CTarrowString bare = BareName(entry->name);
    // An entry name ending in a separator, such as a folder, has no file name to register.
    if (bare.IsEmpty()) return;
    const CTarrowString ext = Extension(bare);
    int kind = VORL_INDEX_FILES;
    int32_t flags = 0;
    if (ext == CTarrowString("jpg") || ext == CTarrowString("png")) {
        kind = VORL_INDEX_SURFACES;
        const int32_t* f = pack->imageFlags.FindValue(CTarrowHashString(bare));
        flags = f ? *f : 0;
    } else if (ext == CTarrowString("six")) {
        ReadSpriteSheet(pack, index);
        return;
    } else if (ext == CTarrowString("wav") || ext == CTarrowString("ogg")) {
        kind = VORL_INDEX_SOUNDS;
    } else if (ext == CTarrowString("fnt")) {
        kind = VORL_INDEX_FONTS;
        const int32_t* f = pack->fontFlags.FindValue(CTarrowHashString(bare));
        flags = f ? *f : 0;
    } else if (bare == CTarrowString("tpk.meta")) {
        // This entry is input for ReadMeta and is not registered as a raw file.
        return;
    }
    SRecord* record = new (std::nothrow) SRecord();
    if (!record) return;
    record->packId = pack->id;
    record->flags = flags;
    Register(kind, bare, record, pack);
}

void CVorlResourceManager::ReadSpriteSheet(SPack* pack, int index)
{
    const int size = pack->pack->Find(CTarrowString(), index);
    if (size <= 0) return;
    CTarrowXMLDataNode root;
    ParseEntry(pack->pack, size, root);
    CTarrowXMLDataNode* sheet = root.FindChild("surfaces");
    if (sheet) {
        const char* image = sheet->GetString("$image", nullptr);
        // Reduced to the bare name because that is how the sheet's own image is indexed; every
        // sub-image of the list gets it.
        const CTarrowString sheetName = BareName(CTarrowString(image ? image : ""));
        for (CTarrowXMLDataNode* s = sheet->GetFirstChild(); s; s = s->GetNextSibling()) {
            const char* tag = s->GetName();
            if (s->IsValue() || !tag || CTarrowString(tag) != CTarrowString("surface")) continue;
            const char* name = s->GetString("$name", nullptr);
            if (!name || !name[0]) continue;
            SRecord* record = new (std::nothrow) SRecord();
            if (!record) break;
            record->packId = pack->id;
            record->sheet = sheetName;
            record->rect.left = s->GetFloat("$left", 0.0f);
            record->rect.top = s->GetFloat("$top", 0.0f);
            record->rect.right = s->GetFloat("$right", 0.0f);
            record->rect.bottom = s->GetFloat("$bottom", 0.0f);
            Register(VORL_INDEX_SUBIMAGES, CTarrowString(name), record, pack);
        }
    }
    root.Clear();
}

// Takes ownership of the record whatever the outcome: it goes into the index, is deleted after its
// values are copied to an older record, is kept aside in the pack, or is just deleted. 1 means the
// name now resolves to what the record describes.
int CVorlResourceManager::Register(int kind, const CTarrowString& name, SRecord* record, SPack* pack)
{
    const CTarrowHashString key(name);
    CIndex& index = indexes[kind];
    SRecord** existing = index.FindValue(key);
    // While a pack is being indexed it is not yet in the packs list, so FindPackById alone would
    // take its own earlier entries for leftovers. Comparing the record's id with the pack's id
    // prevents that: a second "x.png" in pack 3 is kept aside, not swapped in.
    if (!existing) {
        if (index.Insert(key, record) >= 0) return 1;
    } else if (pack && (*existing)->packId != 0 && (*existing)->packId != pack->id &&
               !FindPackById((*existing)->packId)) {
        // The name outlived its removed pack while in use: this pack serves it now.
        SRecord* old = *existing;
        // A loaded object may still have users, so its record keeps pointer and count and only
        // changes pack: loaded from removed pack 1 and found again in pack 3, it carries id 3 for
        // its next load. An unloaded record can simply be replaced.
        if (old->resource) {
            old->packId = record->packId;
            old->flags = record->flags;
            delete record;
        } else {
            *existing = record;
            delete old;
        }
        return 1;
    } else if (pack) {
        // Kept with the pack that brought it, in indexing order, so TakeShadow can find it and
        // DeletePack can free it.
        SShadow* shadow = new (std::nothrow) SShadow{ kind, key, record };
        if (shadow) {
            const int before = pack->shadows.count;
            if (pack->shadows.Add(shadow) != before) return 0;
            delete shadow;
        }
    }
    delete record;
    return 0;
}

// Searches packs in the order added, so the oldest remaining pack wins. The caller takes over the
// record; the SShadow around it is freed here.
CVorlResourceManager::SRecord* CVorlResourceManager::TakeShadow(int kind, const CTarrowHashString& name)
{
    for (int p = 0; p < packs.count; p++) {
        SPack* pack = (SPack*)packs.items[p];
        for (int i = 0; i < pack->shadows.count; i++) {
            SShadow* shadow = (SShadow*)pack->shadows.items[i];
            if (shadow->kind != kind || shadow->name != name) continue;
            SRecord* record = shadow->record;
            pack->shadows.RemoveAt(i);
            delete shadow;
            return record;
        }
    }
    return nullptr;
}

int CVorlResourceManager::RemoveMediaPack(const CTarrowString& fileName)
{
    int at = -1;
    for (int i = 0; i < packs.count && at < 0; i++)
        if (((SPack*)packs.items[i])->name == fileName) at = i;
    if (at < 0) return 0;
    SPack* pack = (SPack*)packs.items[at];
    if (current == pack) current = nullptr;
    // Must come before the loop: TakeShadow searches the packs list and would otherwise hand back
    // records of the pack being removed.
    packs.RemoveAt(at);

    for (int kind = 0; kind < VORL_INDEX_COUNT; kind++) {
        CIndex& index = indexes[kind];
        for (int i = 0; i < index.count; i++) {
            SRecord* record = index.items[i].value;
            if (record->packId != pack->id) continue;
            SRecord* next = TakeShadow(kind, index.items[i].key);
            if (record->resource) {
                // Stays until released; its name now loads from the next pack.
                if (next) {
                    record->packId = next->packId;
                    record->flags = next->flags;
                    delete next;
                }
                // Without a successor the record keeps the removed pack's id, which OpenPack no
                // longer finds, until Register gives the name to a pack added later.
                continue;
            }
            delete record;
            if (next) {
                index.items[i].value = next;
            } else {
                // RemoveAt closes the gap, so the index steps back to visit the entry that moved
                // here.
                index.RemoveAt(i);
                i--;
            }
        }
    }
    DeletePack(pack);
    return 1;
}

int CVorlResourceManager::AddMediaPackForScreen(const CTarrowString& baseName)
{
    // For a side of 400 the order is 360, 320, 240, 480, 640; for a side of 0, with no
    // application, it starts at 240 and goes up. Each size is listed once, five in all, so the
    // array has room to spare.
    const int side = GetScreenSide();
    int order[9];
    int n = 0;
    for (int size : kScreenSizes)
        if (size <= side) order[n++] = size;
    order[n++] = 240;
    for (int i = (int)(sizeof kScreenSizes / sizeof kScreenSizes[0]) - 1; i >= 0; i--)
        if (side < kScreenSizes[i]) order[n++] = kScreenSizes[i];
    for (int i = 0; i < n; i++) {
        CTarrowString name;
        name.Format(L"%s_%d.tpk", baseName, order[i]);
        if (AddMediaPack(name)) return 1;
    }
    return 0;
}

// Reference counts are ignored: every loaded object is destroyed, and pointers handed out earlier
// must not be used afterwards. The lists end up empty, so the destructor may run it again after an
// explicit call.
void CVorlResourceManager::ReleaseAll()
{
    for (int i = 0; i < packs.count; i++) DeletePack((SPack*)packs.items[i]);
    packs.RemoveAll();
    current = nullptr;
    for (int kind = 0; kind < VORL_INDEX_COUNT; kind++) {
        CIndex& index = indexes[kind];
        for (int i = 0; i < index.count; i++) {
            SRecord* record = index.items[i].value;
            if (record->resource) DestroyResource(kind, record->resource);
            delete record;
        }
        index.RemoveAll();
    }
}

// Lookups

CVorlResourceManager::SPack* CVorlResourceManager::FindPackById(int id) const
{
    for (int i = 0; i < packs.count; i++) {
        SPack* pack = (SPack*)packs.items[i];
        if (pack->id == id) return pack;
    }
    return nullptr;
}

CTarrowMediaPack* CVorlResourceManager::OpenPack(int id)
{
    if (current && current->id == id && current->pack) return current->pack;
    SPack* pack = FindPackById(id);
    if (!pack) return nullptr;
    CTarrowMediaPack* media = new (std::nothrow) CTarrowMediaPack();
    if (!media) return nullptr;
    // The new file is opened before the old one is closed, so a failure leaves the current pack
    // usable.
    if (media->Open(pack->path, CTarrowString()) != TARROW_OK) {
        media->Close();
        delete media;
        return nullptr;
    }
    if (current && current->pack) {
        current->pack->Close();
        delete current->pack;
        current->pack = nullptr;
    }
    // The field is null before this, as only the current pack holds an open file. The returned
    // pointer lasts at most until another pack is opened or added, or this one is removed.
    pack->pack = media;
    current = pack;
    return media;
}

CVorlResourceManager::SRecord* CVorlResourceManager::Lookup(int kind, const CTarrowString& name) const
{
    // The name is used as given, without BareName, so a path with folders does not match an entry
    // indexed by its bare name.
    SRecord* const* record = indexes[kind].FindValue(CTarrowHashString(name));
    return record ? *record : nullptr;
}

int CVorlResourceManager::LookupResourceAt(int kind, const void* resource) const
{
    const CIndex& index = indexes[kind];
    // Unloaded records hold null, so a null pointer would match the first of them; pass only a
    // loaded resource.
    for (int i = 0; i < index.count; i++)
        if (index.items[i].value->resource == resource) return i;
    return -1;
}

CVorlResourceManager::SRecord* CVorlResourceManager::LookupResource(int kind, const void* resource) const
{
    const int at = LookupResourceAt(kind, resource);
    return at < 0 ? nullptr : indexes[kind].items[at].value;
}

void* CVorlResourceManager::FindLoaded(int kind, const CTarrowString& name)
{
    SRecord* record = Lookup(kind, name);
    if (!record || !record->resource) return nullptr;
    // This reference belongs to the caller, who owes a release. A name that is not loaded gives
    // null and is not loaded here.
    record->refs++;
    return record->resource;
}
