/*
 * Keeps surfaces, fonts and shader programs in maps with a reference count for each. A Get call
 * first looks for a held object of that name and raises its count; surfaces and fonts that are not
 * held are loaded from the packs in the order these were added, while shaders have to be put in
 * with AddShader. The matching Release call lowers the count and destroys the object when it
 * reaches zero. Whatever is left goes in ReleaseAll, whatever its count.
 */
#ifndef TARROW_TESTS_TESTWIDGETRESOURCES_H
#define TARROW_TESTS_TESTWIDGETRESOURCES_H

#include <string.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "app/TarrowApplication.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowShaderProgram.h"
#include "graphics/TarrowSurface.h"
#include "ui/IWidgetResources.h"

// A small resource manager for toolkit tests: loads surfaces and fonts by name
// from media packs ("/" + name), hands them out with reference counts, holds
// shader programs by name, and counts every call. What it still holds when it
// is destroyed is released and deleted. Sounds are not loaded.
class TestWidgetResources : public IWidgetResources {
public:
    // `owner` is the application surfaces and fonts are loaded for (fonts need one).
    explicit TestWidgetResources(ITarrowApplication* owner = nullptr) : owner(owner) {}
    ~TestWidgetResources() override { ReleaseAll(); }
    TestWidgetResources(const TestWidgetResources&) = delete;
    TestWidgetResources& operator=(const TestWidgetResources&) = delete;

    // Loaded surfaces get a texture (the renderer's context must be current).
    bool makeTextures = false;

    // Calls seen.
    int surfaceLoads = 0, fontLoads = 0;
    // The AddRef and Release counters of surfaces and fonts rise for null and unknown pointers
    // too. The deleted counters rise only when a last reference is released, not in ReleaseAll.
    int surfaceAddRefs = 0, surfaceReleases = 0, surfacesDeleted = 0;
    int fontAddRefs = 0, fontReleases = 0, fontsDeleted = 0;
    // Unlike the surface and font counters, shaderReleases rises only for a program that is held.
    int shaderGets = 0, shaderAdds = 0, shaderReleases = 0, shadersDeleted = 0;

    // Returns the result of Open and keeps the pack only on 1. The order of the calls matters:
    // where two packs have a loadable entry of the same name, the one added first is used.
    int AddPack(const std::string& path)
    {
        std::unique_ptr<CTarrowMediaPack> pack(new CTarrowMediaPack());
        const int r = pack->Open(CTarrowString(path.c_str()), CTarrowString());
        if (r == 1) packs.push_back(std::move(pack));
        return r;
    }

    // Takes a surface made elsewhere as held under the name, count 1.
    CTarrowSurface* Adopt(const std::string& name, CTarrowSurface* s)
    {
        // The manager owns the surface from here on and deletes it at its last release. Adopting
        // the same pointer again sets its count back to 1.
        surfaces[s] = { name, 1 };
        return s;
    }
    CTarrowBitmapFont* AdoptFont(const std::string& name, CTarrowBitmapFont* f)
    {
        fonts[f] = { name, 1 };
        return f;
    }

    // Reference count of a held object; -1 when not held.
    int Count(CTarrowSurface* s) const { return CountIn(surfaces, s); }
    int Count(CTarrowBitmapFont* f) const { return CountIn(fonts, f); }
    int Count(CTarrowShaderProgram* p) const
    {
        // Shaders are keyed by name, so finding one by pointer takes a walk. Entries whose program
        // was destroyed hold null, and a null argument must not match them.
        for (const auto& e : shaders)
            if (e.second.program == p && p) return e.second.count;
        return -1;
    }
    CTarrowShaderProgram* Shader(const std::string& name) const
    {
        auto it = shaders.find(name);
        return it == shaders.end() ? nullptr : it->second.program;
    }

    void ReleaseAll()
    {
        // Only the objects are freed inside the loop; the map still holds their dangling pointers
        // until the clear that follows, so nothing may look at the keys in between.
        for (auto& e : surfaces) Destroy(e.first);
        surfaces.clear();
        for (auto& e : fonts) Destroy(e.first);
        fonts.clear();
        for (auto& e : shaders)
            if (e.second.program) Destroy(e.second.program);
        shaders.clear();
    }

    // Returns the size and a new[] buffer that the caller must free with delete[]. On 0 the
    // caller's pointer is left as it was.
    int ReadFile(const CTarrowString& name, uint8_t** data) override
    {
        if (name.IsEmpty()) return 0;
        for (auto& pack : packs) {
            const int size = pack->Find(Slashed(name), 0);
            // A missing or empty entry moves the search on to the next pack, whereas a short read
            // further down ends it with 0.
            if (size <= 0) continue;
            uint8_t* bytes = new uint8_t[size];
            const int got = pack->GetStream()->Read(bytes, size);
            if (got != size) {
                delete[] bytes;
                return 0;
            }
            *data = bytes;
            return size;
        }
        return 0;
    }

    CTarrowSurface* GetSurface(const CTarrowString& name, CTarrowRect*) override
    {
        if (name.IsEmpty()) return nullptr;
        const std::string key = Key(name);
        for (auto& e : surfaces)
            if (e.second.name == key) {
                // A hit adds a reference without counting a load. Two GetSurface calls for one
                // name leave surfaceLoads at 1 and Count at 2, and two releases are needed to
                // delete the surface.
                e.second.count++;
                return e.first;
            }
        for (auto& pack : packs) {
            // Each pack gets a fresh surface, so nothing left by a failed load carries over into
            // the next attempt.
            CTarrowSurface* s = new CTarrowSurface();
            if (s->LoadFromPack(owner, pack.get(), Slashed(name), 0, nullptr) == 1) {
                if (makeTextures) s->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
                surfaceLoads++;
                surfaces[s] = { key, 1 };
                return s;
            }
            Destroy(s);
        }
        return nullptr;
    }
    int AddRefSurface(CTarrowSurface* s) override
    {
        surfaceAddRefs++;
        return AddRefIn(surfaces, s);
    }
    int ReleaseSurface(CTarrowSurface* s) override
    {
        surfaceReleases++;
        return ReleaseIn(surfaces, s, surfacesDeleted);
    }

    CTarrowBitmapFont* GetFont(const CTarrowString& name) override
    {
        if (name.IsEmpty()) return nullptr;
        const std::string key = Key(name);
        for (auto& e : fonts)
            if (e.second.name == key) {
                e.second.count++;
                return e.first;
            }
        CTarrowBitmapFont* f = new CTarrowBitmapFont();
        int r = 0;
        // This name is reserved for the built-in font; the packs are not searched for it.
        if (key == "default") {
            r = f->LoadDefault(owner);
        } else {
            // One font object is tried against the packs in turn. Without packs r stays 0 and the
            // font is destroyed below.
            for (auto& pack : packs)
                if ((r = f->LoadFromPack(owner, pack.get(), Slashed(name), 0)) == 1) break;
        }
        if (r != 1) {
            Destroy(f);
            return nullptr;
        }
        fontLoads++;
        fonts[f] = { key, 1 };
        return f;
    }
    int AddRefFont(CTarrowBitmapFont* f) override
    {
        fontAddRefs++;
        return AddRefIn(fonts, f);
    }
    int ReleaseFont(CTarrowBitmapFont* f) override
    {
        fontReleases++;
        return ReleaseIn(fonts, f, fontsDeleted);
    }

    ITarrowSoundSource* GetSound(const CTarrowString&) override { return nullptr; }
    // No sound is ever handed out, so null is the only pointer whose release succeeds.
    int ReleaseSound(ITarrowSoundSource* s) override { return s ? 0 : 1; }

    CTarrowShaderProgram* GetShader(const CTarrowString& name) override
    {
        shaderGets++;
        auto it = shaders.find(Key(name));
        // The lookup alone is not enough: an entry outlives its program and then holds null, which
        // counts as not found.
        if (name.IsEmpty() || it == shaders.end() || !it->second.program) return nullptr;
        it->second.count++;
        return it->second.program;
    }
    void AddShader(const CTarrowString& name, CTarrowShaderProgram* program) override
    {
        const std::string key = Key(name);
        // A name already present keeps its entry, and the new program is neither stored nor
        // counted.
        if (shaders.count(key)) return;
        shaderAdds++;
        shaders[key] = { program, 1 };
    }
    int ReleaseShader(CTarrowShaderProgram* program) override
    {
        if (!program) return 1;
        for (auto& e : shaders) {
            if (e.second.program != program) continue;
            shaderReleases++;
            // AddShader gave the first reference and each successful GetShader one more. After one
            // add and one get the count is 2, so the second release destroys the program.
            if (--e.second.count <= 0) {
                Destroy(program);
                shadersDeleted++;
                e.second.program = nullptr;
            }
            return 1;
        }
        return 0;
    }

private:
    struct Held {
        std::string name;
        int count;
    };
    struct HeldShader {
        CTarrowShaderProgram* program;
        int count;
    };

    static std::string Key(const CTarrowString& s)
    {
        std::string out;
        for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
        return out;
    }
    // Pack entries are looked up with a leading slash, while the maps use the name as the caller
    // gave it.
    static CTarrowString Slashed(const CTarrowString& name)
    {
        CTarrowString s("/");
        s.Append(name);
        return s;
    }
    static void Destroy(CTarrowSurface* s)
    {
        s->Release();
        delete s;
    }
    static void Destroy(CTarrowBitmapFont* f)
    {
        f->Release();
        delete f;
    }
    static void Destroy(CTarrowShaderProgram* p)
    {
        p->Release();
        delete p;
    }
    // Answers -1 for an object not held, which a test can tell from a real count because held
    // objects have at least 1.
    template <class T> static int CountIn(const std::map<T*, Held>& m, T* p)
    {
        auto it = m.find(p);
        return it == m.end() ? -1 : it->second.count;
    }
    template <class T> static int AddRefIn(std::map<T*, Held>& m, T* p)
    {
        if (!p) return 1;
        auto it = m.find(p);
        if (it == m.end()) return 0;
        it->second.count++;
        return 1;
    }
    // Null succeeds without effect, and an unknown pointer gives 0. The object is erased from the
    // map before it is destroyed, so the map never holds a dangling pointer here.
    template <class T> static int ReleaseIn(std::map<T*, Held>& m, T* p, int& deleted)
    {
        if (!p) return 1;
        auto it = m.find(p);
        if (it == m.end()) return 0;
        if (--it->second.count <= 0) {
            m.erase(it);
            Destroy(p);
            deleted++;
        }
        return 1;
    }

    ITarrowApplication* owner;
    // The destructor's ReleaseAll runs before members are destroyed, so surfaces and fonts are
    // gone before their packs close.
    std::vector<std::unique_ptr<CTarrowMediaPack>> packs;
    std::map<CTarrowSurface*, Held> surfaces;
    std::map<CTarrowBitmapFont*, Held> fonts;
    std::map<std::string, HeldShader> shaders;
};

#endif
