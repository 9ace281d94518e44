// The resource manager against packs made by the pack builder: indexing,
// size variants, reference counts, scaling, sprite sheets, several packs
// holding one name, raw files. Textures and fonts: VorlResourceManagerGLTest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "ResourceFixtures.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "client/VorlResourceManager.h"
#include "core/TarrowXMLDataNode.h"
#include "core/TarrowXMLDocument.h"
#include "graphics/TarrowRect.h"
#include "graphics/TarrowShaderProgram.h"
#include "graphics/TarrowSurface.h"
#include "support/TestAlsa.h"

using namespace ResourceFixtures;

namespace {

CTarrowString S(const char* text) { return CTarrowString(text); }
CTarrowString S(const std::string& text) { return CTarrowString(text.c_str()); }

// Opaque colours with alpha in the top byte, then red, green and blue. Png takes this layout and
// GetPixel returns it, so the two compare directly.
const uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Unlike the GL fixture, this one adds no pack in SetUp: each test writes its own with Pack and
// then adds it, because the contents are what the tests vary.
class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = SharedApp();
        ASSERT_NE(app, nullptr) << "no X server";
        app->SetScreen(800, 480);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A folder named after the test keeps packs with equal file names in different tests
        // apart.
        folder = TestDirs::Path(info->name());
        manager.Init(app, nullptr);
        manager.SetResourceFolder(S(folder + "/"));
    }
    void TearDown() override { manager.ReleaseAll(); }

    // A fatal assertion inside a helper leaves only the helper, so the calling test goes on after
    // a failed write. The check on AddMediaPack that usually follows is what stops it.
    void Pack(const std::string& file, const Entries& entries) { ASSERT_TRUE(WritePack(folder, file, entries)); }
    int Count(int kind) const { return manager.GetIndex(kind).count; }
    // Looks straight into an index without loading anything or changing a reference count, so
    // tests can read refs, flags and resource between calls. Gives null when the name has no
    // record.
    const CVorlResourceManager::SRecord* Record(int kind, const char* name) const
    {
        // FindValue returns a pointer to the stored record pointer, or null for an unknown name,
        // hence the second dereference below.
        CVorlResourceManager::SRecord* const* r = manager.GetIndex(kind).FindValue(CTarrowHashString(S(name)));
        return r ? *r : nullptr;
    }

    App* app = nullptr;
    std::string folder;
    CVorlResourceManager manager;
};

TEST_F(Resources, IndexesEntriesByBareNameAndKind)
{
    // The names cover both slash styles, a name without an extension, one starting with a dot, and
    // an upper-case extension that must not count as an image. The contents hardly matter, since
    // indexing goes by name alone: even the "ogg" text lands among the sounds.
    Pack("kinds.tpk", { { "/img/a.png", Png(2, 2, kRed) },
                        { "/img/b.jpg", Png(2, 2, kRed) },
                        { "\\win\\c.png", Png(2, 2, kRed) },
                        { "/snd/click.wav", Wave(10) },
                        { "/snd/music.ogg", Text("not really ogg") },
                        { "/fonts/main.fnt", Text(Font("p.png")) },
                        { "/layouts/menu.xml", Text("<a/>") },
                        { "/README", Text("no extension") },
                        { "/.hidden", Text("dot first") },
                        { "/img/upper.PNG", Text("extensions are case-sensitive") },
                        { "/tpk.meta", Text("<meta/>") } });
    ASSERT_EQ(manager.AddMediaPack(S("kinds.tpk")), 1);
    EXPECT_EQ(manager.GetPackCount(), 1);
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        { "a.png", VORL_INDEX_SURFACES },  { "b.jpg", VORL_INDEX_SURFACES },  { "c.png", VORL_INDEX_SURFACES },
        { "click.wav", VORL_INDEX_SOUNDS }, { "music.ogg", VORL_INDEX_SOUNDS }, { "main.fnt", VORL_INDEX_FONTS },
        { "menu.xml", VORL_INDEX_FILES },   { "README", VORL_INDEX_FILES },     { ".hidden", VORL_INDEX_FILES },
        { "upper.PNG", VORL_INDEX_FILES },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every index is checked for every name, so an entry filed under two kinds fails as surely
        // as one that is missing.
        for (int kind = 0; kind < VORL_INDEX_COUNT; kind++)
            EXPECT_EQ(Record(kind, c.name) != nullptr, kind == c.kind) << "index " << kind;
    }
    // Eleven entries went in. tpk.meta is read as metadata and gets no record, which leaves ten.
    EXPECT_EQ(Count(VORL_INDEX_SURFACES) + Count(VORL_INDEX_SOUNDS) + Count(VORL_INDEX_FONTS) + Count(VORL_INDEX_FILES),
              10);
    EXPECT_EQ(Record(VORL_INDEX_FILES, "tpk.meta"), nullptr);
    // lookups take the whole bare name
    EXPECT_EQ(manager.GetSurface(S("img/a.png")), nullptr);
    EXPECT_EQ(manager.GetSurface(S("/img/a.png")), nullptr);
    // A shortened name must not match, so the lookup is not a prefix search.
    EXPECT_EQ(manager.GetSurface(S("a.pn")), nullptr);
    EXPECT_EQ(manager.GetSurface(CTarrowString()), nullptr);

    // A pack that cannot be opened or is not a pack returns 0 and leaves the pack list as it was,
    // as the count of 1 below confirms.
    EXPECT_EQ(manager.AddMediaPack(S("missing.tpk")), 0);
    FILE* f = fopen((folder + "/junk.tpk").c_str(), "wb");
    fputs("no pack at all", f);
    fclose(f);
    EXPECT_EQ(manager.AddMediaPack(S("junk.tpk")), 0);
    EXPECT_EQ(manager.GetPackCount(), 1);
}

TEST_F(Resources, ScreenVariantsInOrder)
{
    // The shorter screen side decides. First comes the largest variant not above it, then the
    // smaller ones downwards, then the larger ones upwards. For 640x360 that gives 360, 320, 240,
    // then 480 and 640. For 100x50 nothing fits, so the order simply rises from 240.
    struct Case {
        int w, h;
        std::vector<int> order;
    } cases[] = {
        { 800, 480, { 480, 360, 320, 240, 640 } }, { 480, 800, { 480, 360, 320, 240, 640 } },
        { 400, 300, { 240, 320, 360, 480, 640 } }, { 1280, 800, { 640, 480, 360, 320, 240 } },
        { 640, 640, { 640, 480, 360, 320, 240 } }, { 480, 320, { 320, 240, 360, 480, 640 } },
        { 640, 360, { 360, 320, 240, 480, 640 } }, { 100, 50, { 240, 320, 360, 480, 640 } },
    };
    int run = 0;
    for (const Case& c : cases) {
        app->SetScreen(c.w, c.h);
        // With the variants from position i on, the one at i is added.
        for (size_t i = 0; i < c.order.size(); i++) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " from " + std::to_string(c.order[i]));
            // A new folder for each run, because packs left by the run before would offer variants
            // that this run means to be missing.
            const std::string sub = folder + "/run" + std::to_string(run++);
            // Leaving out the variants before position i forces the choice down the list. On
            // 800x480 with i = 1 there is no base_480.tpk, so base_360.tpk has to be taken.
            for (size_t j = i; j < c.order.size(); j++)
                ASSERT_TRUE(WritePack(sub, "base_" + std::to_string(c.order[j]) + ".tpk",
                                      { { "/size.txt", Text(std::to_string(c.order[j])) } }));
            // A separate manager for each run starts with no packs, so a count of 1 shows that
            // exactly one variant was added and not every one that exists.
            CVorlResourceManager m;
            m.Init(app, nullptr);
            m.SetResourceFolder(S(sub + "/"));
            ASSERT_EQ(m.AddMediaPackForScreen(S("base")), 1);
            ASSERT_EQ(m.GetPackCount(), 1);
            EXPECT_TRUE(m.GetPack(0)->name == S("base_" + std::to_string(c.order[i]) + ".tpk"));
            // No variant of this name exists in any size, so the whole search fails and the pack
            // list stays unchanged.
            EXPECT_EQ(m.AddMediaPackForScreen(S("other")), 0);
            EXPECT_EQ(m.GetPackCount(), 1);
        }
    }
}

TEST_F(Resources, SurfaceCountsGoBackToZero)
{
    Pack("ui.tpk", { { "/a.png", Png(3, 2, kRed) } });
    ASSERT_EQ(manager.AddMediaPack(S("ui.tpk")), 1);
    // FindSurface reports only what is already loaded; it does not decode, even though the name is
    // indexed.
    EXPECT_EQ(manager.FindSurface(S("a.png"), nullptr), nullptr);   // not loaded yet

    CTarrowSurface* first = manager.GetSurface(S("a.png"));
    ASSERT_NE(first, nullptr);
    // The last pixel of the 3 by 2 image, so the whole picture was decoded and not just its start.
    EXPECT_EQ(first->GetPixel(2, 1), kRed);
    EXPECT_EQ(manager.GetSurface(S("a.png")), first);
    EXPECT_EQ(manager.AddRefSurface(first), 1);
    // Two GetSurface calls and one AddRefSurface make three.
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "a.png")->refs, 3);
    // FindSurface adds a reference of its own, so each pass takes one and drops two. The count
    // goes 3, 2, 1, 0 over the passes, and in the last pass the surface is still found before it
    // is destroyed.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(manager.FindSurface(S("a.png"), nullptr), first) << i;   // + 1
        EXPECT_EQ(manager.ReleaseSurface(first), 1);                      // - 1
        EXPECT_EQ(manager.ReleaseSurface(first), 1);
    }
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "a.png")->refs, 0);
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "a.png")->resource, nullptr);   // destroyed, name kept
    EXPECT_EQ(manager.FindSurface(S("a.png"), nullptr), nullptr);
    EXPECT_EQ(manager.ReleaseSurface(first), 0);   // no longer held

    CTarrowSurface* again = manager.GetSurface(S("a.png"));   // decoded anew
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "a.png")->refs, 1);
    // loading a loaded name shares it rather than decoding a second copy
    EXPECT_EQ(manager.LoadSurface(S("a.png"), nullptr), again);
    // LoadSurface counts a reference like GetSurface does, so its caller owes a release too.
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "a.png")->refs, 2);

    // Never registered with the manager, so both calls fail. It also lives on the stack, so the
    // manager must not come to own it.
    CTarrowSurface stranger;
    EXPECT_EQ(manager.ReleaseSurface(&stranger), 0);
    EXPECT_EQ(manager.AddRefSurface(&stranger), 0);
    // Null is accepted as success by both calls, so callers can release an optional surface
    // without testing it first.
    EXPECT_EQ(manager.ReleaseSurface(nullptr), 1);
    EXPECT_EQ(manager.AddRefSurface(nullptr), 1);

    // a surface made elsewhere
    CTarrowSurface* own = CTarrowSurface::New();
    CTarrowSurfaceDesc d = { 2, 2, 0, TARROW_FORMAT_RGBA8888, 0 };
    ASSERT_EQ(own->Create(app, &d), 1);
    // Registering hands the surface to the manager with a count of one. The GetSurface below makes
    // it two, so the second release is the one that destroys it.
    EXPECT_EQ(manager.AddSurface(S("own"), own), 1);
    // Both names are taken, one by a registered surface and one by a pack entry that is loaded.
    // The refused surface stays with its maker.
    EXPECT_EQ(manager.AddSurface(S("own"), &stranger), 0);
    EXPECT_EQ(manager.AddSurface(S("a.png"), &stranger), 0);
    EXPECT_EQ(manager.GetSurface(S("own")), own);
    EXPECT_EQ(manager.ReleaseSurface(own), 1);
    EXPECT_EQ(manager.ReleaseSurface(own), 1);   // destroyed here, with its name
    EXPECT_EQ(manager.GetSurface(S("own")), nullptr);   // nothing to load it from
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "own"), nullptr);
    EXPECT_NE(Record(VORL_INDEX_SURFACES, "a.png"), nullptr);   // a pack's name stays
    // the name can be registered again
    CTarrowSurface* renewed = CTarrowSurface::New();
    ASSERT_EQ(renewed->Create(app, &d), 1);
    EXPECT_EQ(manager.AddSurface(S("own"), renewed), 1);
    EXPECT_EQ(manager.ReleaseSurface(renewed), 1);
    uint8_t* data = nullptr;
    // The name was only ever a registered surface with no file behind it, so there is nothing to
    // read and the output pointer is left alone.
    EXPECT_EQ(manager.ReadFile(S("own"), &data), 0);
    EXPECT_EQ(data, nullptr);
    stranger.Release();
}

TEST_F(Resources, FailedLoadsKeepTheRecord)
{
    // Half of a valid PNG begins correctly and then stops, so it fails later in decoding than the
    // text file does.
    Bytes truncated = Png(8, 8, kRed);
    truncated.resize(truncated.size() / 2);
    Pack("bad.tpk", { { "/junk.png", Text("not an image") }, { "/cut.png", truncated }, { "/ok.png", Png(1, 1, kRed) } });
    ASSERT_EQ(manager.AddMediaPack(S("bad.tpk")), 1);
    EXPECT_EQ(manager.GetSurface(S("junk.png")), nullptr);
    EXPECT_EQ(manager.GetSurface(S("cut.png")), nullptr);
    // The failed load leaves the name indexed, so a later request can try again.
    EXPECT_NE(Record(VORL_INDEX_SURFACES, "junk.png"), nullptr);
    EXPECT_EQ(manager.GetSound(S("ok.png")), nullptr);   // another kind's name

    // the pack file goes away and comes back: loads fail quietly, then work
    const std::string path = folder + "/bad.tpk";
    const std::string moved = folder + "/bad.tpk.away";
    // Renaming does not disturb a file that is already open, so a manager still holding bad.tpk
    // open could go on reading it. Only after another pack has been added must the next load open
    // it by path.
    ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
    manager.AddMediaPack(S("bad.tpk"));   // fails: no file
    Pack("other.tpk", { { "/x.png", Png(1, 1, kRed) } });
    ASSERT_EQ(manager.AddMediaPack(S("other.tpk")), 1);   // closes bad.tpk
    EXPECT_EQ(manager.GetSurface(S("ok.png")), nullptr);
    // Nothing is added again here: the record and the pack entry outlived the failed load, so the
    // same name works once the file is back.
    ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
    CTarrowSurface* ok = manager.GetSurface(S("ok.png"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(manager.ReleaseSurface(ok), 1);
}

TEST_F(Resources, ScalesByScreenOverOriginalSize)
{
    // The scale is the shorter screen side divided by this value, for images and fonts alike.
    const std::string meta =
        "<meta><image><original_size value=\"480\"/></image><font><original_size value=\"480\"/></font></meta>";
    Pack("scaled.tpk", { { "/tpk.meta", Text(meta) }, { "/pic.png", Png(30, 12, kGreen) } });
    Pack("plain.tpk", { { "/plainpic.png", Png(30, 12, kGreen) } });
    // On 480x320 the factor is 320/480, so 30x12 becomes 20x8, and turning the screen changes
    // nothing. On 1280x720 it is 1.5, giving 45x18. On 100x40 it is 1/12, where 2.5 is cut down to
    // 2.
    struct Case {
        int w, h;
        int expectW, expectH;
    } cases[] = { { 800, 480, 30, 12 }, { 480, 320, 20, 8 }, { 320, 480, 20, 8 }, { 1280, 720, 45, 18 },
                  { 100, 40, 2, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        app->SetScreen(c.w, c.h);
        // Scaling happens when a surface is loaded, so each screen size gets its own manager
        // rather than sharing a surface scaled for another size.
        CVorlResourceManager m;
        m.Init(app, nullptr);
        m.SetResourceFolder(S(folder + "/"));
        ASSERT_EQ(m.AddMediaPack(S("scaled.tpk")), 1);
        ASSERT_EQ(m.AddMediaPack(S("plain.tpk")), 1);
        CTarrowSurface* s = m.GetSurface(S("pic.png"));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetWidth(), c.expectW);
        EXPECT_EQ(s->GetHeight(), c.expectH);
        // The picture is one flat colour, so the middle pixel must come through any scaling
        // unchanged.
        EXPECT_EQ(s->GetPixel(c.expectW / 2, c.expectH / 2), kGreen);
        // a pack without a size is never scaled
        CTarrowSurface* p = m.GetSurface(S("plainpic.png"));
        // This pack is added after the one with a size, so the check also shows that original_size
        // belongs to its pack and does not carry over.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetWidth(), 30);
        EXPECT_EQ(p->GetHeight(), 12);
    }
}

TEST_F(Resources, MetadataFlagsAndSeparateAlpha)
{
    // The file element without a path has nothing to attach its flag to. The element named
    // "skipped" does count, and mip.png shows that an explicit "0" leaves the flag clear.
    const std::string meta =
        "<meta>"
        "<image><separate_alpha value=\"1\"/><files>"
        "<file path=\"img/flat.png\" no_mipmaps=\"1\"/><file no_mipmaps=\"1\"/>"
        "<skipped path=\"skip.png\" no_mipmaps=\"1\"/><file path=\"mip.png\" no_mipmaps=\"0\"/>"
        "</files></image>"
        "<font><files><file path=\"fonts/colour.fnt\" keep_color=\"1\"/><file path=\"grey.fnt\"/></files></font>"
        "</meta>";
    // The alpha companion takes the image's name with "_alpha" before the extension. The two font
    // entries sit at the top level, while the metadata gives one of them a folder.
    Pack("meta.tpk", { { "/tpk.meta", Text(meta) },
                       { "/img/flat.png", Png(2, 2, 0xFF808080) },
                       { "/img/flat_alpha.png", Png(2, 2, 0xFF404040) },
                       { "/skip.png", Png(2, 2, kRed) },
                       { "/mip.png", Png(2, 2, kRed) },
                       { "/colour.fnt", Text(Font("p.png")) },
                       { "/grey.fnt", Text(Font("p.png")) } });
    ASSERT_EQ(manager.AddMediaPack(S("meta.tpk")), 1);
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "flat.png")->flags, 1);
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "skip.png")->flags, 1);   // every sibling after the first file
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "mip.png")->flags, 0);
    // The metadata says "fonts/colour.fnt" but the entry is "/colour.fnt". The flag still arrives,
    // so the two are matched by bare name.
    EXPECT_EQ(Record(VORL_INDEX_FONTS, "colour.fnt")->flags, 1);
    EXPECT_EQ(Record(VORL_INDEX_FONTS, "grey.fnt")->flags, 0);
    EXPECT_EQ(manager.GetPack(0)->separateAlpha, 1);
    EXPECT_EQ(manager.GetPack(0)->imageFlags.count, 0);   // emptied once indexed
    // the companion's blue channel is the alpha: 0x40 premultiplies 0x80 to 0x20
    CTarrowSurface* flat = manager.GetSurface(S("flat.png"));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetPixel(1, 1) >> 24, 0x40u);

    // a pack whose metadata cannot be read has no flags, no scaling, no separate alpha
    Pack("badmeta.tpk", { { "/tpk.meta", Text("<<<>>> not xml </") }, { "/b.png", Png(2, 2, kRed) },
                          { "/b_alpha.png", Png(2, 2, 0xFF000000) } });
    // A size at which scaling would show: a pack made for 480 would shrink here, while this one
    // must stay 2 pixels wide.
    app->SetScreen(480, 320);
    ASSERT_EQ(manager.AddMediaPack(S("badmeta.tpk")), 1);
    CTarrowSurface* b = manager.GetSurface(S("b.png"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 2);
    // The companion's blue channel is 0, which would make the pixel fully transparent if it were
    // used. Plain red shows that it was ignored.
    EXPECT_EQ(b->GetPixel(0, 0), kRed);
    EXPECT_EQ(manager.ReleaseSurface(b), 1);
    EXPECT_EQ(manager.ReleaseSurface(flat), 1);
}

TEST_F(Resources, SubImagesOfSpriteSheets)
{
    // Five elements give three sub-images: the one not called "surface" and the one without a name
    // are passed over. Edges that are not given count as 0, as "partial" shows.
    const std::string six =
        "<surfaces image=\"sprites/sheet.png\">"
        "<surface name=\"icon_a\" left=\"0.0\" top=\"0.0\" right=\"0.5\" bottom=\"0.5\"/>"
        "<surface name=\"ui/icon_b\" left=\"0.5\" top=\"0.25\" right=\"1.0\" bottom=\"0.75\"/>"
        "<surface name=\"partial\" right=\"0.25\"/>"
        "<other name=\"skipped\" left=\"0.1\"/>"
        "<surface left=\"0.3\"/>"
        "</surfaces>";
    Pack("sheet.tpk", { { "/sprites/sheet.png", Png(40, 20, kBlue) }, { "/sprites/list.six", Text(six) } });
    ASSERT_EQ(manager.AddMediaPack(S("sheet.tpk")), 1);
    EXPECT_EQ(Count(VORL_INDEX_SUBIMAGES), 3);
    // The sheet list is consumed while indexing and does not become a readable file record.
    EXPECT_EQ(Record(VORL_INDEX_FILES, "list.six"), nullptr);

    // The pixel edges are the fractions times the 40 by 20 sheet. For "ui/icon_b", left 0.5 gives
    // 20, top 0.25 gives 5, right 1.0 gives 40 and bottom 0.75 gives 15. Sub-image names keep
    // their folder part, while the sheet itself is found under its bare name.
    struct Case {
        const char* name;
        CTarrowFloatRect rect;
        CTarrowRect pixels;
    } cases[] = {
        { "icon_a", { 0.0f, 0.0f, 0.5f, 0.5f }, { 0, 0, 20, 10 } },
        { "ui/icon_b", { 0.5f, 0.25f, 1.0f, 0.75f }, { 20, 5, 40, 15 } },
        { "partial", { 0.0f, 0.0f, 0.25f, 0.0f }, { 0, 0, 10, 0 } },
    };
    CTarrowSurface* sheet = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with -1 so that edges of 0 are seen to be written and not just left over.
        CTarrowFloatRect r = { -1, -1, -1, -1 };
        CTarrowSurface* s = manager.GetSurface(S(c.name), &r);
        ASSERT_NE(s, nullptr);
        if (!sheet) sheet = s;
        EXPECT_EQ(s, sheet);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        // the toolkit's form gives the rectangle in the sheet's pixels
        IWidgetResources* widgets = &manager;
        CTarrowRect p = { -1, -1, -1, -1 };
        // The call through the interface takes its own reference on the sheet, in addition to the
        // one above.
        EXPECT_EQ(widgets->GetSurface(S(c.name), &p), sheet);
        EXPECT_EQ(p.left, c.pixels.left);
        EXPECT_EQ(p.top, c.pixels.top);
        EXPECT_EQ(p.right, c.pixels.right);
        EXPECT_EQ(p.bottom, c.pixels.bottom);
        // without a rectangle a sub-image name gives nothing
        EXPECT_EQ(manager.GetSurface(S(c.name)), nullptr);
        EXPECT_EQ(widgets->GetSurface(S(c.name), (CTarrowRect*)nullptr), nullptr);
    }
    // each sub-image request held a reference on the sheet
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "sheet.png")->refs, 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(manager.ReleaseSurface(sheet), 1);
    EXPECT_EQ(Record(VORL_INDEX_SURFACES, "sheet.png")->resource, nullptr);
    CTarrowFloatRect r;
    // The sub-image is still indexed, but its sheet has been destroyed, and FindSurface does not
    // load it again.
    EXPECT_EQ(manager.FindSurface(S("icon_a"), &r), nullptr);
    EXPECT_EQ(manager.GetSurface(S("skipped"), &r), nullptr);
}

TEST_F(Resources, FirstPackWinsAndRemovalWhileLoaded)
{
    // Both packs hold same.png and same.txt in different versions, so colour and text tell which
    // pack served a request. The tile exists only in a.tpk but points at the shared name.
    Pack("a.tpk", { { "/same.png", Png(2, 2, kRed) }, { "/a_only.png", Png(2, 2, kRed) },
                    { "/same.txt", Text("from a") }, { "/a.six", Text("<surfaces image=\"same.png\">"
                                                                      "<surface name=\"tile\" right=\"1\"/></surfaces>") } });
    Pack("b.tpk", { { "/same.png", Png(2, 2, kBlue) }, { "/b_only.png", Png(2, 2, kBlue) },
                    { "/same.txt", Text("from b") } });
    ASSERT_EQ(manager.AddMediaPack(S("a.tpk")), 1);
    ASSERT_EQ(manager.AddMediaPack(S("b.tpk")), 1);
    // Adding a pack opens its file and makes it the current one.
    EXPECT_EQ(manager.GetCurrentPack(), manager.GetPack(1));
    EXPECT_EQ(manager.GetPack(0)->pack, nullptr);   // only one pack file open

    CTarrowSurface* same = manager.GetSurface(S("same.png"));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetPixel(0, 0), kRed);
    // Loading from a.tpk had to reopen it, which made it current and closed b.tpk.
    EXPECT_EQ(manager.GetCurrentPack(), manager.GetPack(0));
    EXPECT_EQ(manager.GetPack(1)->pack, nullptr);
    CTarrowSurface* aOnly = manager.GetSurface(S("a_only.png"));
    ASSERT_NE(aOnly, nullptr);
    uint8_t* data = nullptr;
    // ReadFile allocates the buffer and the caller frees it with delete[]. The bytes carry no
    // terminating zero to rely on, so the string is built from the returned size.
    int size = manager.ReadFile(S("same.txt"), &data);
    EXPECT_EQ(std::string((char*)data, (size_t)size), "from a");
    delete[] data;

    // An unknown name is refused and leaves the packs untouched.
    EXPECT_EQ(manager.RemoveMediaPack(S("nothing.tpk")), 0);
    ASSERT_EQ(manager.RemoveMediaPack(S("a.tpk")), 1);
    // The removed pack was the open one, since the last reads came from it, so no pack is current
    // until the next load.
    EXPECT_EQ(manager.GetCurrentPack(), nullptr);
    EXPECT_EQ(manager.GetPackCount(), 1);
    // what is in use stays valid until released
    EXPECT_EQ(same->GetPixel(1, 1), kRed);
    EXPECT_EQ(aOnly->GetPixel(1, 1), kRed);
    // While the surface is held, its name still returns it, although its pack is gone and the
    // other pack has a picture of that name. This request adds a reference, hence the two releases
    // below.
    EXPECT_EQ(manager.GetSurface(S("same.png")), same);
    EXPECT_EQ(manager.ReleaseSurface(same), 1);
    EXPECT_EQ(manager.ReleaseSurface(same), 1);
    EXPECT_EQ(manager.ReleaseSurface(aOnly), 1);
    // names the other pack holds come from it now; the rest are gone
    CTarrowSurface* fromB = manager.GetSurface(S("same.png"));
    ASSERT_NE(fromB, nullptr);
    EXPECT_EQ(fromB->GetPixel(0, 0), kBlue);
    EXPECT_EQ(manager.GetSurface(S("a_only.png")), nullptr);
    size = manager.ReadFile(S("same.txt"), &data);
    EXPECT_EQ(std::string((char*)data, (size_t)size), "from b");
    delete[] data;
    CTarrowFloatRect r;
    // The tile came from a.tpk's list and goes with that pack, even though b.tpk still has a
    // picture under the sheet's name.
    EXPECT_EQ(manager.GetSurface(S("tile"), &r), nullptr);
    EXPECT_EQ(Count(VORL_INDEX_SUBIMAGES), 0);

    // added again, the pack serves its own names once more; b keeps "same.png"
    ASSERT_EQ(manager.AddMediaPack(S("a.tpk")), 1);
    CTarrowSurface* back = manager.GetSurface(S("a_only.png"));
    ASSERT_NE(back, nullptr);
    // b.tpk has been serving this name since the removal, so adding a.tpk again does not take it
    // back.
    EXPECT_EQ(manager.GetSurface(S("same.png")), fromB);
    // The tile's sheet is named same.png, which b.tpk serves at this point, so the reference lands
    // on fromB.
    EXPECT_NE(manager.GetSurface(S("tile"), &r), nullptr);
    EXPECT_EQ(r.right, 1.0f);
    EXPECT_EQ(manager.ReleaseSurface(back), 1);
    // One reference from the first request, one from the repeated request and one from the tile.
    for (int i = 0; i < 3; i++) EXPECT_EQ(manager.ReleaseSurface(fromB), 1);

    // removing the pack that serves a name while another pack's copy waits, not loaded
    ASSERT_EQ(manager.RemoveMediaPack(S("b.tpk")), 1);
    // a.tpk's copy was indexed behind b.tpk's when it was added again, and it moves up now without
    // a.tpk being added a third time.
    CTarrowSurface* fromA = manager.GetSurface(S("same.png"));
    ASSERT_NE(fromA, nullptr);
    EXPECT_EQ(fromA->GetPixel(0, 0), kRed);
    EXPECT_EQ(manager.GetSurface(S("b_only.png")), nullptr);
    EXPECT_EQ(manager.ReleaseSurface(fromA), 1);
}

// Here no other pack holds the name, so it disappears with the last release instead of passing to
// another copy.
TEST_F(Resources, RemovedPackNameInUseAsksGiveNullAfterRelease)
{
    // The entry is called .jpg but holds PNG bytes, and it still loads. The extension chooses the
    // index, the contents choose the decoder.
    Pack("intro.tpk", { { "/logo1.jpg", Png(2, 2, kRed) } });
    ASSERT_EQ(manager.AddMediaPack(S("intro.tpk")), 1);
    CTarrowSurface* logo = manager.GetSurface(S("logo1.jpg"));
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(manager.RemoveMediaPack(S("intro.tpk")), 1);
    // The pixels were decoded into the surface, so removing the pack does not take them away.
    EXPECT_EQ(logo->GetPixel(0, 0), kRed);
    EXPECT_EQ(manager.ReleaseSurface(logo), 1);
    EXPECT_EQ(manager.GetSurface(S("logo1.jpg")), nullptr);
}

TEST_F(Resources, ReadFileAndXmlDocuments)
{
    const std::string layout = "<layout><area width=\"800\" height=\"480\"/></layout>";
    // One entry of each kind, because ReadFile has to find a name in whichever index holds it.
    Pack("files.tpk", { { "/layouts/menu.xml", Text(layout) }, { "/pic.png", Png(1, 1, kRed) },
                        { "/snd.wav", Wave(4) }, { "/f.fnt", Text(Font("p.png")) }, { "/empty.dat", Bytes() } });
    ASSERT_EQ(manager.AddMediaPack(S("files.tpk")), 1);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = { { "menu.xml", Text(layout) }, { "pic.png", Png(1, 1, kRed) }, { "snd.wav", Wave(4) },
                  { "f.fnt", Text(Font("p.png")) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* data = nullptr;
        const int size = manager.ReadFile(S(c.name), &data);
        ASSERT_EQ(size, (int)c.bytes.size());
        // The raw bytes of the entry must come back undecoded, for images, sounds and fonts as
        // well.
        EXPECT_EQ(Bytes(data, data + size), c.bytes);
        delete[] data;
    }
    // A recognisable address to start from: a request for an unknown or empty name must leave the
    // caller's pointer exactly as it was.
    uint8_t sentinel = 0;
    uint8_t* data = &sentinel;
    EXPECT_EQ(manager.ReadFile(S("nothing.xml"), &data), 0);
    EXPECT_EQ(manager.ReadFile(CTarrowString(), &data), 0);
    EXPECT_EQ(data, &sentinel);
    // An empty entry also returns 0, so the size alone does not tell it from a missing one. The
    // test leaves open whether a buffer is allocated, and so frees one only if the pointer has
    // changed.
    EXPECT_EQ(manager.ReadFile(S("empty.dat"), &data), 0);
    if (data != &sentinel) delete[] data;

    CTarrowXMLDocument doc;
    // The document reads through the manager, so Load takes the same bare names as ReadFile.
    doc.Attach(&manager);
    ASSERT_EQ(doc.Load(S("menu.xml")), 1);
    // The path steps from the root to the child "area" and then, with the dollar sign, to its
    // attribute "width". The last argument is the value for a missing one.
    EXPECT_EQ(doc.GetInt(doc.GetRoot(), "area/$width", 0), 800);
    // Load returns 1 on success and other codes for failures, so its result must be compared with
    // 1 and not just tested for non-zero.
    EXPECT_EQ(doc.Load(S("missing.xml")), 8);
    doc.Clear();
}

TEST_F(Resources, SoundsShareAndRelease)
{
    // bad.wav starts with the right four letters and has no valid structure after them, so it is
    // refused by the parser and not by its name.
    Pack("sounds.tpk", { { "/click.wav", Wave(64) }, { "/bad.wav", Text("RIFF but nothing else") } });
    ASSERT_EQ(manager.AddMediaPack(S("sounds.tpk")), 1);
    // The name is indexed, but a wave cannot be created without an engine. The failure is not
    // remembered: the same request works after SetSoundEngine.
    EXPECT_EQ(manager.GetSound(S("click.wav")), nullptr);   // no sound engine

    TestAlsa::UseNull();
    CTarrowSoundEngine engine;
    ASSERT_EQ(engine.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0), 1);
    manager.SetSoundEngine(&engine);
    CTarrowSoundWave* click = manager.GetSound(S("click.wav"));
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->GetFormat().channels, 1);
    IWidgetResources* widgets = &manager;
    EXPECT_EQ(widgets->GetSound(S("click.wav")), click);
    EXPECT_EQ(manager.FindSound(S("click.wav")), click);
    EXPECT_EQ(manager.AddRefSound(click), 1);
    // Two GetSound calls, one of them through the interface, plus FindSound and AddRefSound make
    // four. Both views of the manager share one count.
    EXPECT_EQ(Record(VORL_INDEX_SOUNDS, "click.wav")->refs, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(widgets->ReleaseSound(click), 1);
    EXPECT_EQ(Record(VORL_INDEX_SOUNDS, "click.wav")->resource, nullptr);
    // The fourth release destroyed the wave, so no record holds this pointer any longer.
    EXPECT_EQ(manager.ReleaseSound(click), 0);
    EXPECT_EQ(manager.AddRefSound(click), 0);
    EXPECT_EQ(manager.ReleaseSound(nullptr), 1);
    EXPECT_EQ(manager.AddRefSound(nullptr), 1);
    EXPECT_EQ(manager.GetSound(S("bad.wav")), nullptr);
    EXPECT_EQ(manager.GetSound(CTarrowString()), nullptr);
    // loaded once more, then destroyed by ReleaseAll
    EXPECT_NE(manager.GetSound(S("click.wav")), nullptr);
    // The engine is a local variable and is gone before TearDown runs. The wave still held must
    // therefore be released here, before the engine shuts down.
    manager.ReleaseAll();
    engine.Shutdown();
}

TEST_F(Resources, ReleaseAllEmptiesEveryIndex)
{
    // Between them the entries fill the indexes for surfaces, sub-images, files, fonts and sounds.
    // Shaders do not come from packs, so one is registered by hand below.
    Pack("all.tpk", { { "/a.png", Png(1, 1, kRed) }, { "/s.six", Text("<surfaces image=\"a.png\">"
                                                                     "<surface name=\"t\"/></surfaces>") },
                      { "/x.bin", Text("x") }, { "/f.fnt", Text(Font("p.png")) }, { "/w.wav", Wave(2) } });
    ASSERT_EQ(manager.AddMediaPack(S("all.tpk")), 1);
    ASSERT_NE(manager.GetSurface(S("a.png")), nullptr);   // still held: ReleaseAll destroys it
    manager.AddShader(S("prog"), new CTarrowShaderProgram());
    manager.ReleaseAll();
    for (int kind = 0; kind < VORL_INDEX_COUNT; kind++) EXPECT_EQ(Count(kind), 0) << kind;
    EXPECT_EQ(manager.GetPackCount(), 0);
    EXPECT_EQ(manager.GetCurrentPack(), nullptr);
    // The pack's names went with the pack, so this is null because the record is gone, not because
    // loading failed.
    EXPECT_EQ(manager.GetSurface(S("a.png")), nullptr);
    // usable again afterwards
    ASSERT_EQ(manager.AddMediaPack(S("all.tpk")), 1);
    // The pack is first in the list again but has the second id: ReleaseAll empties the list
    // without restarting the numbering.
    EXPECT_EQ(manager.GetPack(0)->id, 2);
    CTarrowSurface* a = manager.GetSurface(S("a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager.ReleaseSurface(a), 1);
}

TEST_F(Resources, ShadersByName)
{
    // On the heap, because the manager takes the program over when it is registered and destroys
    // it with the last release.
    CTarrowShaderProgram* program = new CTarrowShaderProgram();
    program->Init(app);
    EXPECT_EQ(manager.GetShader(S("framewidget_shader")), nullptr);
    manager.AddShader(S("framewidget_shader"), program);
    // Registering counts as the first reference, so the maker needs no AddRefShader of its own.
    EXPECT_EQ(Record(VORL_INDEX_SHADERS, "framewidget_shader")->refs, 1);
    EXPECT_EQ(manager.GetShader(S("framewidget_shader")), program);
    EXPECT_EQ(manager.AddRefShader(program), 1);
    EXPECT_EQ(manager.GetShader(CTarrowString()), nullptr);
    // a second program under the name is not taken: its maker keeps it
    CTarrowShaderProgram other;
    manager.AddShader(S("framewidget_shader"), &other);
    // Returns 0 because the refused program was never recorded. It lives on the stack and is
    // destroyed with the test's other locals.
    EXPECT_EQ(manager.ReleaseShader(&other), 0);
    // The references come from AddShader, GetShader and AddRefShader. The lookup with an empty
    // name took none.
    for (int i = 0; i < 3; i++) EXPECT_EQ(manager.ReleaseShader(program), 1);
    EXPECT_EQ(manager.ReleaseShader(program), 0);
    // With no pack to load it from, the name yields nothing once the program is released, until
    // one is registered again.
    EXPECT_EQ(manager.GetShader(S("framewidget_shader")), nullptr);
    EXPECT_EQ(manager.ReleaseShader(nullptr), 1);
}

}
