#ifndef TARROW_CLIENT_VORLRESOURCEMANAGER_H
#define TARROW_CLIENT_VORLRESOURCEMANAGER_H

#include <stdint.h>

#include "core/TarrowHashString.h"
#include "core/TarrowMap.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "graphics/TarrowFloatRect.h"
#include "TarrowSound/TarrowSoundWave.h"
#include "ui/IWidgetResources.h"

class ITarrowApplication;
class CTarrowMediaPack;
class CTarrowSoundEngine;

// The indexes of the resource manager, one per kind of resource.
enum {
    VORL_INDEX_SURFACES = 0,
    VORL_INDEX_SUBIMAGES,
    VORL_INDEX_SOUNDS,
    VORL_INDEX_FONTS,
    VORL_INDEX_SHADERS,
    VORL_INDEX_FILES,
    VORL_INDEX_COUNT
};

/*
 * Where the program's surfaces, sounds, fonts, shader programs and other
 * files come from. Media packs (".tpk") in the resource folder are indexed
 * by bare file name (the entry name after its last "/" and "\") when added:
 * images ("jpg", "png"), sub-images of the ".six" sprite-sheet lists, sounds
 * ("wav", "ogg"), fonts ("fnt") and every other entry as a raw file. The
 * "tpk.meta" entry gives the screen size the pack was made for, separate
 * alpha images and per-file mip-map and colour flags.
 *
 * Resources are decoded on first request, scaled by the smaller screen side
 * over the pack's size, and shared by name with reference counts: Get* and
 * Find* raise the count, Release* lower it and destroy the resource at 0
 * (the name stays registered, and the next Get loads it again; a surface
 * registered by AddSurface, which nothing could load again, goes with its
 * name).
 *
 * A name in several packs: the pack added first serves it. The later packs'
 * records are kept aside, so that when the serving pack is removed the next
 * pack holding the name (in the order added) serves it. Only one pack file
 * is open at a time. Main thread only.
 */
class CVorlResourceManager : public IWidgetResources {
public:
    // One record of an index. Surfaces, sounds, fonts and shaders use
    // resource and refs; sub-images sheet and rect; flags come from "tpk.meta"
    // (bit 0: no mip-maps for images, keep colour for fonts).
    struct SRecord {
        int32_t packId = 0;          // 0: not from a pack
        void* resource = nullptr;    // the loaded object, or null
        int32_t refs = 0;
        int32_t flags = 0;
        CTarrowString sheet;         // sub-images: the sheet's file name
        CTarrowFloatRect rect = { 0.0f, 0.0f, 0.0f, 0.0f };
    };
    // A name a later pack also holds, kept for when the serving pack goes.
    struct SShadow {
        int32_t kind;
        CTarrowHashString name;
        SRecord* record;
    };
    typedef CTarrowMap<CTarrowHashString, SRecord*> CIndex;

    struct SPack {
        int32_t id = 0;
        CTarrowString name;               // as passed to AddMediaPack
        CTarrowString path;
        CTarrowMediaPack* pack = nullptr; // open, or null
        CTarrowMap<CTarrowHashString, int32_t> imageFlags;   // while indexing
        CTarrowMap<CTarrowHashString, int32_t> fontFlags;
        int32_t imageSize = 0;            // screen side the images were made for; 0 none
        int32_t fontSize = 0;
        int32_t separateAlpha = 0;
        CTarrowPtrList shadows;           // SShadow*, owned
    };

    CVorlResourceManager();
    // Releases everything (ReleaseAll).
    ~CVorlResourceManager() override;

    CVorlResourceManager(const CVorlResourceManager&) = delete;
    CVorlResourceManager& operator=(const CVorlResourceManager&) = delete;

    // The application gives the screen size and owns loaded surfaces and
    // fonts; without a sound engine no sound loads. 1.
    virtual int Init(ITarrowApplication* application, CTarrowSoundEngine* soundEngine);
    void SetSoundEngine(CTarrowSoundEngine* engine) { soundEngine = engine; }
    // Packs are read from this folder (with a trailing "/") instead of the
    // executable's folder; empty restores the executable's folder.
    void SetResourceFolder(const CTarrowString& folder) { resourceFolder = folder; }

    // Closes every pack, destroys every loaded resource and empties every index.
    virtual void ReleaseAll();
    // 1 added, 0 when the file cannot be opened as a pack.
    virtual int AddMediaPack(const CTarrowString& fileName);
    // 1 removed, 0 when no pack of that name was added. Loaded resources of
    // the pack stay valid until released.
    virtual int RemoveMediaPack(const CTarrowString& fileName);

    // Registers a surface made elsewhere with a count of 1; 0 when the name
    // is taken (the caller keeps the surface). Its last release frees the name.
    virtual int AddSurface(const CTarrowString& name, CTarrowSurface* surface);
    // A loaded surface (count + 1) or null. A sub-image name with a rectangle
    // gives its sheet and stores the sub-image's rectangle (fractions of the sheet).
    virtual CTarrowSurface* FindSurface(const CTarrowString& name, CTarrowFloatRect* rect);
    virtual CTarrowSurface* GetSurface(const CTarrowString& name, CTarrowFloatRect* rect);
    CTarrowSurface* GetSurface(const CTarrowString& name) { return GetSurface(name, (CTarrowFloatRect*)nullptr); }
    // The rectangle in the sheet's pixels.
    CTarrowSurface* GetSurface(const CTarrowString& name, CTarrowRect* rect) override;
    int AddRefSurface(CTarrowSurface* surface) override;
    int ReleaseSurface(CTarrowSurface* surface) override;

    virtual CTarrowSoundWave* FindSound(const CTarrowString& name);
    CTarrowSoundWave* GetSound(const CTarrowString& name) override;
    virtual int AddRefSound(ITarrowSoundSource* sound);
    int ReleaseSound(ITarrowSoundSource* sound) override;

    virtual CTarrowBitmapFont* FindFont(const CTarrowString& name);
    CTarrowBitmapFont* GetFont(const CTarrowString& name) override;
    int AddRefFont(CTarrowBitmapFont* font) override;
    int ReleaseFont(CTarrowBitmapFont* font) override;

    // Adds "<base>_<size>.tpk" for the screen: from the largest of 640, 480,
    // 360, 320 that fits the smaller screen side down to 240, then the larger
    // ones upwards. 1 when one was added.
    virtual int AddMediaPackForScreen(const CTarrowString& baseName);

    void AddShader(const CTarrowString& name, CTarrowShaderProgram* program) override;
    virtual CTarrowShaderProgram* FindShader(const CTarrowString& name);
    CTarrowShaderProgram* GetShader(const CTarrowString& name) override;
    virtual int AddRefShader(CTarrowShaderProgram* program);
    int ReleaseShader(CTarrowShaderProgram* program) override;

    // The whole pack entry of a registered image, sound, font or raw file in
    // a new[] buffer (the caller frees it); its size, 0 when there is none.
    int ReadFile(const CTarrowString& name, uint8_t** data) override;
    // After the GL context was lost: textures, font textures and shader
    // programs are made again. The first failing texture's result, else 1.
    virtual int ReloadResources();

    virtual CTarrowSurface* LoadSurface(const CTarrowString& name, CTarrowFloatRect* rect);
    virtual CTarrowSoundWave* LoadSound(const CTarrowString& name);
    virtual CTarrowBitmapFont* LoadFont(const CTarrowString& name);

    // The smaller side of the application's drawing target (the height when
    // equal); 0 without an application.
    int GetScreenSide() const;
    const CIndex& GetIndex(int kind) const { return indexes[kind]; }
    int GetPackCount() const { return packs.count; }
    SPack* GetPack(int index) const { return index >= 0 && index < packs.count ? (SPack*)packs.items[index] : nullptr; }
    // The pack whose file is open, or null.
    SPack* GetCurrentPack() const { return current; }
    // The bare file name of an entry name.
    static CTarrowString BareName(const CTarrowString& entryName);

protected:
    SPack* FindPackById(int id) const;
    // The open media pack of a pack id, opening it (and closing the current
    // one) when needed; null when the pack is gone or cannot be opened.
    CTarrowMediaPack* OpenPack(int id);
    SRecord* Lookup(int kind, const CTarrowString& name) const;
    // A loaded resource's record by pointer (linear); null when not held.
    SRecord* LookupResource(int kind, const void* resource) const;
    // Its place in the kind's index; -1 when not held.
    int LookupResourceAt(int kind, const void* resource) const;
    // Registers a record under the name; when the name is taken, a record
    // of a pack is kept aside in that pack and 0 returned, any other deleted.
    int Register(int kind, const CTarrowString& name, SRecord* record, SPack* pack);
    void* FindLoaded(int kind, const CTarrowString& name);
    int AddRef(int kind, const void* resource);
    int Release(int kind, const void* resource);
    static void DestroyResource(int kind, void* resource);
    // The loaded sound that is this source, or null.
    const void* HeldSound(const ITarrowSoundSource* sound) const;
    // A record that a later pack keeps aside for the name, taken out of its pack.
    SRecord* TakeShadow(int kind, const CTarrowHashString& name);
    void ReadMeta(SPack* pack);
    void IndexEntry(SPack* pack, int index);
    void ReadSpriteSheet(SPack* pack, int index);
    static void DeletePack(SPack* pack);

    ITarrowApplication* application;
    CTarrowSoundEngine* soundEngine;
    int32_t nextPackId;
    CTarrowPtrList packs;                  // SPack*, owned, in the order added
    CIndex indexes[VORL_INDEX_COUNT];
    SPack* current;
    CTarrowString resourceFolder;
};

#endif
