// Loading, sharing and releasing the resource manager's resources.
#include "client/VorlResourceManager.h"

#include <math.h>
#include <new>

#include <GLES2/gl2.h>

#include "TarrowSound/TarrowSoundWave.h"
#include "app/TarrowApplication.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowRect.h"
#include "graphics/TarrowShaderProgram.h"
#include "graphics/TarrowSurface.h"

namespace {

// Pack entries are looked up with a leading slash while the indexes keep the bare name, so "a.png"
// becomes "/a.png". The surface, sound and font loaders and ReadFile all build their entry names
// here.
CTarrowString EntryName(const CTarrowString& name)
{
    CTarrowString entry("/");
    entry.Append(name);
    return entry;
}

// Also used for surfaces whose Create or load failed, so Release may meet a half-built surface.
void DeleteSurface(CTarrowSurface* surface)
{
    surface->Release();
    delete surface;
}

// The surface scaled by side / size with the filtered stretch, or null.
CTarrowSurface* ScaledCopy(ITarrowApplication* owner, CTarrowSurface* source, int side, int size)
{
    // The division is done in floats, as an integer ratio would lose the fraction. With side 720
    // and size 480 the ratio is 1.5, and a 100 by 50 source becomes 150 by 75.
    const float ratio = (float)side / (float)size;
    CTarrowSurfaceDesc d = source->desc;
    d.width = (int)((float)source->desc.width * ratio);
    d.height = (int)((float)source->desc.height * ratio);
    // The casts cut off the fraction, so a 1 pixel wide strip at ratio 0.5 would get width 0. Each
    // dimension is kept at 1 or more.
    if (d.width < 1) d.width = 1;
    if (d.height < 1) d.height = 1;
    // The copied pitch belongs to the source's width and would not fit the new one.
    d.pitch = 0;
    d.flags &= ~TARROW_SURFACE_POW2;
    CTarrowSurface* scaled = CTarrowSurface::New();
    if (!scaled) return nullptr;
    // The order matters: the surface must exist before its alpha plane, and both before the
    // stretch fills them. The first failing step skips the rest, and the partial copy is deleted.
    if (scaled->Create(owner, &d) != TARROW_OK ||
        (source->alphaPlane && scaled->CreateAlphaPlane() != TARROW_OK) ||
        scaled->StretchBlit(nullptr, source, nullptr, TARROW_BLIT_FILTER) != TARROW_OK) {
        DeleteSurface(scaled);
        return nullptr;
    }
    return scaled;
}

}

// The kind must be the one the resource was registered under, since it alone decides which type
// the untyped pointer is cast to. Kinds without a case, such as files and sub-images, have nothing
// to destroy.
void CVorlResourceManager::DestroyResource(int kind, void* resource)
{
    switch (kind) {
    case VORL_INDEX_SURFACES:
        DeleteSurface((CTarrowSurface*)resource);
        break;
    case VORL_INDEX_SOUNDS: {
        CTarrowSoundWave* sound = (CTarrowSoundWave*)resource;
        sound->Unload();
        delete sound;
        break;
    }
    case VORL_INDEX_FONTS: {
        CTarrowBitmapFont* font = (CTarrowBitmapFont*)resource;
        font->Release();
        delete font;
        break;
    }
    case VORL_INDEX_SHADERS: {
        CTarrowShaderProgram* program = (CTarrowShaderProgram*)resource;
        program->Release();
        delete program;
        break;
    }
    default:
        break;
    }
}

int CVorlResourceManager::AddRef(int kind, const void* resource)
{
    // Null counts as success, so a caller may pass a pointer it never filled. A pointer no record
    // holds gives 0 and changes nothing.
    if (!resource) return 1;
    SRecord* record = LookupResource(kind, resource);
    if (!record) return 0;
    record->refs++;
    return 1;
}

// Gives back one reference; the last one destroys the resource but normally keeps its record, so
// that the name can be loaded again from its pack.
int CVorlResourceManager::Release(int kind, const void* resource)
{
    if (!resource) return 1;
    const int at = LookupResourceAt(kind, resource);
    if (at < 0) return 0;
    SRecord* record = indexes[kind].items[at].value;
    // With refs at 2 this leaves 1 and the resource stays; at 1 it reaches 0 and the resource
    // goes.
    if (--record->refs <= 0) {
        record->refs = 0;
        // Cleared before the resource is destroyed, so the record does not point at freed memory.
        record->resource = nullptr;
        DestroyResource(kind, const_cast<void*>(resource));
        // A surface made elsewhere has nothing to load it from again: its name
        // goes too, or every player's avatar ever shown would stay registered.
        if (kind == VORL_INDEX_SURFACES && record->packId == 0 && !FindPackById(0)) {
            // The entry leaves the index before its record is deleted, otherwise the index would
            // hold a dangling pointer. When a pack with id 0 exists this is skipped, since the
            // surface can then be loaded again.
            indexes[kind].RemoveAt(at);
            delete record;
        }
    }
    return 1;
}

// Surfaces

int CVorlResourceManager::AddSurface(const CTarrowString& name, CTarrowSurface* surface)
{
    // A name already in use is refused and its surface is not replaced.
    if (!surface || Lookup(VORL_INDEX_SURFACES, name)) return 0;
    SRecord* record = new (std::nothrow) SRecord();
    if (!record) return 0;
    record->resource = surface;
    // The first reference stands for the caller that added the surface, and one ReleaseSurface
    // gives it back.
    record->refs = 1;
    return Register(VORL_INDEX_SURFACES, name, record, nullptr);
}

// Looks among what is already loaded and reads no pack. A name registered as a surface wins over a
// sub-image of the same name, and rect is then left as the caller set it.
CTarrowSurface* CVorlResourceManager::FindSurface(const CTarrowString& name, CTarrowFloatRect* rect)
{
    if (Lookup(VORL_INDEX_SURFACES, name)) return (CTarrowSurface*)FindLoaded(VORL_INDEX_SURFACES, name);
    // Without a rect the caller could not tell which part of the sheet is meant, so sub-images are
    // not searched.
    const SRecord* sub = rect ? Lookup(VORL_INDEX_SUBIMAGES, name) : nullptr;
    if (!sub) return nullptr;
    // The null rect limits this to one step: a sheet must be a surface itself and cannot be
    // another sub-image.
    CTarrowSurface* sheet = FindSurface(sub->sheet, nullptr);
    if (sheet) *rect = sub->rect;
    return sheet;
}

// Loads from the pack, scales to the screen, then makes the texture. The record is filled only at
// the end, so after a failed load it is still empty and a later call tries again.
CTarrowSurface* CVorlResourceManager::LoadSurface(const CTarrowString& name, CTarrowFloatRect* rect)
{
    SRecord* record = Lookup(VORL_INDEX_SURFACES, name);
    if (!record) {
        const SRecord* sub = rect ? Lookup(VORL_INDEX_SUBIMAGES, name) : nullptr;
        if (!sub) return nullptr;
        CTarrowSurface* sheet = LoadSurface(sub->sheet, nullptr);
        if (sheet) *rect = sub->rect;
        return sheet;
    }
    if (record->resource) return (CTarrowSurface*)FindLoaded(VORL_INDEX_SURFACES, name);
    CTarrowMediaPack* media = OpenPack(record->packId);
    if (!media) return nullptr;
    // Must be read after OpenPack, as the settings used below are those of the pack just opened.
    const SPack* pack = current;
    CTarrowSurface* surface = CTarrowSurface::New();
    if (!surface) return nullptr;
    const CTarrowSurfaceDesc withAlpha = { 0, 0, 0, TARROW_FORMAT_DEFAULT, TARROW_SURFACE_LOAD_ALPHA };
    if (surface->LoadFromPack(application, media, EntryName(name), 0, pack->separateAlpha ? &withAlpha : nullptr) !=
        TARROW_OK) {
        DeleteSurface(surface);
        return nullptr;
    }
    const int side = GetScreenSide();
    // A zero on either side means no scaling, which also keeps the division in ScaledCopy away
    // from zero. With imageSize 480 and side 720, a 256 pixel wide image becomes 384.
    if (pack->imageSize > 0 && side > 0 && side != pack->imageSize) {
        CTarrowSurface* scaled = ScaledCopy(application, surface, side, pack->imageSize);
        // The unscaled surface is done with whether or not the copy worked, so it is deleted
        // before the test.
        DeleteSurface(surface);
        if (!scaled) return nullptr;
        surface = scaled;
    }
    // Comes after the scaling so that the texture is made from the final pixels. Bit 0 of the
    // record's flags turns the last argument from 1 to 0.
    surface->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, (record->flags & 1) ? 0 : 1);
    record->resource = surface;
    // Release leaves an emptied record at 0, so a reload brings it back to 1, the caller's own
    // reference.
    record->refs++;
    return surface;
}

CTarrowSurface* CVorlResourceManager::GetSurface(const CTarrowString& name, CTarrowFloatRect* rect)
{
    if (name.IsEmpty()) return nullptr;
    // The search comes first, so a pack is opened only when nothing loaded answers to the name.
    CTarrowSurface* surface = FindSurface(name, rect);
    return surface ? surface : LoadSurface(name, rect);
}

CTarrowSurface* CVorlResourceManager::GetSurface(const CTarrowString& name, CTarrowRect* rect)
{
    CTarrowFloatRect f;
    // Passing null on when the caller wants no rect keeps sub-images out of the search, as in the
    // other overload.
    CTarrowSurface* surface = GetSurface(name, rect ? &f : nullptr);
    if (surface && rect) {
        const float w = (float)surface->GetWidth(), h = (float)surface->GetHeight();
        // Sub-image edges are fractions of the sheet: 0.25 on a 256 pixel wide sheet gives 64.
        // Rounding matters because a product of 63.99999 would be cut to 63 by a plain cast.
        rect->left = (int32_t)lroundf(f.left * w);
        rect->top = (int32_t)lroundf(f.top * h);
        rect->right = (int32_t)lroundf(f.right * w);
        rect->bottom = (int32_t)lroundf(f.bottom * h);
    }
    return surface;
}

int CVorlResourceManager::AddRefSurface(CTarrowSurface* surface)
{
    // References are counted by surface pointer, so users of a sub-image add to the count of its
    // whole sheet.
    return AddRef(VORL_INDEX_SURFACES, surface);
}

int CVorlResourceManager::ReleaseSurface(CTarrowSurface* surface)
{
    return Release(VORL_INDEX_SURFACES, surface);
}

// Sounds

CTarrowSoundWave* CVorlResourceManager::FindSound(const CTarrowString& name)
{
    return (CTarrowSoundWave*)FindLoaded(VORL_INDEX_SOUNDS, name);
}

CTarrowSoundWave* CVorlResourceManager::LoadSound(const CTarrowString& name)
{
    SRecord* record = Lookup(VORL_INDEX_SOUNDS, name);
    // Without a sound engine no sound is loaded, and callers get null just as for an unknown name.
    if (!soundEngine || !record) return nullptr;
    if (record->resource) return FindSound(name);
    CTarrowMediaPack* media = OpenPack(record->packId);
    if (!media) return nullptr;
    CTarrowSoundWave* sound = new (std::nothrow) CTarrowSoundWave();
    if (!sound) return nullptr;
    if (sound->LoadFromPack(soundEngine, media, EntryName(name), 0, 0, 0) != TARROW_OK) {
        sound->Unload();
        delete sound;
        return nullptr;
    }
    record->resource = sound;
    // Counted only after a successful load, so a failed one leaves the record as it was.
    record->refs++;
    return sound;
}

CTarrowSoundWave* CVorlResourceManager::GetSound(const CTarrowString& name)
{
    if (name.IsEmpty()) return nullptr;
    CTarrowSoundWave* sound = FindSound(name);
    return sound ? sound : LoadSound(name);
}

// Turns a source pointer back into the address stored in the record, which AddRef and Release need
// for their lookup. The search is linear over the sounds.
const void* CVorlResourceManager::HeldSound(const ITarrowSoundSource* sound) const
{
    // Compared as sources: a source the manager never made matches nothing.
    const CIndex& sounds = indexes[VORL_INDEX_SOUNDS];
    for (int i = 0; i < sounds.count; i++) {
        const void* resource = sounds.items[i].value->resource;
        // Converting a wave to its source base can change the address, so the stored pointer gets
        // its real type back before the comparison. Records with nothing loaded are skipped.
        if (resource && static_cast<const ITarrowSoundSource*>((const CTarrowSoundWave*)resource) == sound)
            return resource;
    }
    return nullptr;
}

int CVorlResourceManager::AddRefSound(ITarrowSoundSource* sound)
{
    if (!sound) return 1;
    const void* held = HeldSound(sound);
    // A source that is not held gives 0, while null was already accepted above as success.
    return held ? AddRef(VORL_INDEX_SOUNDS, held) : 0;
}

int CVorlResourceManager::ReleaseSound(ITarrowSoundSource* sound)
{
    if (!sound) return 1;
    const void* held = HeldSound(sound);
    return held ? Release(VORL_INDEX_SOUNDS, held) : 0;
}

// Fonts

CTarrowBitmapFont* CVorlResourceManager::FindFont(const CTarrowString& name)
{
    return (CTarrowBitmapFont*)FindLoaded(VORL_INDEX_FONTS, name);
}

// A loaded font is returned through FindFont, the built-in one is made on the spot, and the others
// come from their pack.
CTarrowBitmapFont* CVorlResourceManager::LoadFont(const CTarrowString& name)
{
    SRecord* record = Lookup(VORL_INDEX_FONTS, name);
    if (record && record->resource) return FindFont(name);
    // The built-in font has no pack: it is made again whenever its record is empty.
    if (name == CTarrowString("default") && (!record || (record->packId == 0 && !record->resource))) {
        CTarrowBitmapFont* font = new (std::nothrow) CTarrowBitmapFont();
        if (!font) return nullptr;
        if (font->LoadDefault(application) != TARROW_OK) {
            font->Release();
            delete font;
            return nullptr;
        }
        // The first use registers the name. After the last release the record stays, so the next
        // call only fills it again.
        if (!record) {
            record = new (std::nothrow) SRecord();
            if (!record || !Register(VORL_INDEX_FONTS, name, record, nullptr)) {
                font->Release();
                delete font;
                return nullptr;
            }
        }
        record->resource = font;
        // Set rather than raised, since the record is either new or was just found empty.
        record->refs = 1;
        return font;
    }
    if (!record) return nullptr;
    CTarrowMediaPack* media = OpenPack(record->packId);
    if (!media) return nullptr;
    const SPack* pack = current;
    CTarrowBitmapFont* font = new (std::nothrow) CTarrowBitmapFont();
    if (!font) return nullptr;
    if (font->LoadFromPack(application, media, EntryName(name), record->flags & 1) != TARROW_OK) {
        font->Release();
        delete font;
        return nullptr;
    }
    const int side = GetScreenSide();
    // The font gets a scale factor and its bitmap is not resampled: fontSize 480 on side 720 gives
    // 1.5.
    if (pack->fontSize > 0 && side > 0 && side != pack->fontSize) font->SetScale((float)side / (float)pack->fontSize);
    record->resource = font;
    record->refs++;
    return font;
}

CTarrowBitmapFont* CVorlResourceManager::GetFont(const CTarrowString& name)
{
    if (name.IsEmpty()) return nullptr;
    CTarrowBitmapFont* font = FindFont(name);
    return font ? font : LoadFont(name);
}

int CVorlResourceManager::AddRefFont(CTarrowBitmapFont* font)
{
    return AddRef(VORL_INDEX_FONTS, font);
}

int CVorlResourceManager::ReleaseFont(CTarrowBitmapFont* font)
{
    return Release(VORL_INDEX_FONTS, font);
}

// Shader programs

void CVorlResourceManager::AddShader(const CTarrowString& name, CTarrowShaderProgram* program)
{
    // The manager owns the program once it is registered. A null program or a name in use is
    // ignored, and the first program stays.
    if (!program || Lookup(VORL_INDEX_SHADERS, name)) return;
    SRecord* record = new (std::nothrow) SRecord();
    if (!record) return;
    record->resource = program;
    record->refs = 1;
    if (!Register(VORL_INDEX_SHADERS, name, record, nullptr)) {
        // Not registered: the caller keeps the program.
        return;
    }
}

CTarrowShaderProgram* CVorlResourceManager::FindShader(const CTarrowString& name)
{
    return (CTarrowShaderProgram*)FindLoaded(VORL_INDEX_SHADERS, name);
}

CTarrowShaderProgram* CVorlResourceManager::GetShader(const CTarrowString& name)
{
    if (name.IsEmpty()) return nullptr;
    // Unlike the other getters this has no load step, so the program must have been added
    // beforehand.
    return FindShader(name);
}

int CVorlResourceManager::AddRefShader(CTarrowShaderProgram* program)
{
    return AddRef(VORL_INDEX_SHADERS, program);
}

int CVorlResourceManager::ReleaseShader(CTarrowShaderProgram* program)
{
    return Release(VORL_INDEX_SHADERS, program);
}

// Raw files and context loss

int CVorlResourceManager::ReadFile(const CTarrowString& name, uint8_t** data)
{
    if (name.IsEmpty() || !data) return 0;
    // The order decides when a name is in several indexes: one that is both a surface and a sound
    // is read from the surface's pack.
    static const int order[] = { VORL_INDEX_SURFACES, VORL_INDEX_SOUNDS, VORL_INDEX_FONTS, VORL_INDEX_FILES };
    const SRecord* record = nullptr;
    for (int kind : order)
        if (!record) record = Lookup(kind, name);
    // Pack id 0 marks resources that came from no pack, so there are no bytes to read.
    if (!record || record->packId == 0) return 0;
    CTarrowMediaPack* media = OpenPack(record->packId);
    if (!media) return 0;
    // Must come right before the read, which takes the entry's bytes from the pack's stream where
    // Find left it.
    const int size = media->Find(EntryName(name), 0);
    if (size <= 0) {
        *data = new (std::nothrow) uint8_t[1];
        return 0;
    }
    // On success the caller owns this buffer and frees it with delete[]. A short read frees it
    // here and leaves the caller's pointer alone.
    uint8_t* buffer = new (std::nothrow) uint8_t[size];
    if (!buffer) return 0;
    if (media->GetStream()->Read(buffer, size) != size) {
        delete[] buffer;
        return 0;
    }
    *data = buffer;
    return size;
}

// Rebuilds the graphics side of resources in place, so pointers held elsewhere and reference
// counts stay as they are. Sounds are left out because they hold nothing in the graphics context.
int CVorlResourceManager::ReloadResources()
{
    const CIndex& surfaces = indexes[VORL_INDEX_SURFACES];
    for (int i = 0; i < surfaces.count; i++) {
        CTarrowSurface* surface = (CTarrowSurface*)surfaces.items[i].value->resource;
        if (!surface) continue;
        const int result = surface->RestoreTexture();
        // Only a surface's result can end the reload early, and the fonts and shaders are then not
        // reached.
        if (result != TARROW_OK) return result;
    }
    const CIndex& fonts = indexes[VORL_INDEX_FONTS];
    for (int i = 0; i < fonts.count; i++) {
        CTarrowBitmapFont* font = (CTarrowBitmapFont*)fonts.items[i].value->resource;
        if (font) font->RestoreAfterContextLoss(application);
    }
    const CIndex& shaders = indexes[VORL_INDEX_SHADERS];
    for (int i = 0; i < shaders.count; i++) {
        CTarrowShaderProgram* program = (CTarrowShaderProgram*)shaders.items[i].value->resource;
        if (program) program->ResetHandles();
    }
    return TARROW_OK;
}
