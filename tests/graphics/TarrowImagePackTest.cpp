// Images loaded from media packs built by the tests.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "TarrowPackWriter.h"
#include "core/TarrowDataScrambler.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDirs.h"

namespace {

// Releases the pixels when a test ends, also when a failed assert leaves it early.
struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// A PNG of w x h pixels of one colour (r, g, b, a); without alpha when a is -1.
std::vector<uint8_t> Png(int w, int h, int r, int g, int b, int a)
{
    // An alpha of -1 makes a three-channel image, so the PNG itself carries no transparency and
    // any alpha seen later must come from a companion image.
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, a >= 0, 8, w, h);
    // The fill colour is packed as 0xRRGGBBAA, unlike the 0xAARRGGBB that GetPixel returns.
    gdk_pixbuf_fill(p, (guint32)r << 24 | (guint32)g << 16 | (guint32)b << 8 | (guint32)(a >= 0 ? a : 255));
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr);
    // Copied into the vector because the encoder's buffer has to be given back with g_free.
    std::vector<uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

class ImagePack : public ::testing::Test {
protected:
    // Writes seven entries into a pack file and leaves it open in the member pack. With a key,
    // each entry is scrambled before it is added and the same key is passed to Open; a null key
    // stores plain bytes.
    void Build(const std::string& file, const char* key)
    {
        const std::vector<uint8_t> button = Png(4, 2, 200, 100, 50, -1);
        const std::vector<uint8_t> alpha = Png(4, 2, 128, 128, 128, -1);
        const std::vector<uint8_t> icon = Png(3, 3, 10, 20, 30, -1);
        const std::vector<uint8_t> wideAlpha = Png(5, 3, 0, 0, 0, -1);
        // Half of a valid PNG: it begins like an image but its data runs out, whereas the junk
        // entry is no image from its first byte.
        std::vector<uint8_t> truncated = Png(8, 8, 1, 2, 3, 200);
        truncated.resize(truncated.size() / 2);
        const std::string junk = "certainly not an image";
        struct Item {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        // The order matters, as one test loads index 2 and expects the icon. The wide entry reuses
        // the 3 x 3 icon with a 5 x 3 companion to make the sizes disagree.
        std::vector<Item> items = {
            { "/ui/button.png", button },      { "/ui/button_alpha.png", alpha }, { "/ui/icon.png", icon },
            { "/ui/wide.png", icon },          { "/ui/wide_alpha.png", wideAlpha },
            { "/ui/truncated.png", truncated }, { "/ui/junk.png", std::vector<uint8_t>(junk.begin(), junk.end()) },
        };
        CTarrowPackWriter writer;
        for (Item& item : items) {
            if (key) {
                // A new scrambler for each entry, working in place on the item's own copy, so no
                // state carries over from one entry to the next.
                CTarrowDataScrambler scrambler;
                ASSERT_EQ(scrambler.Scramble(CTarrowString(key), item.bytes.data(), (int)item.bytes.size()), 1);
            }
            ASSERT_EQ(writer.AddEntry(item.name, item.bytes.data(), item.bytes.size()), 1) << writer.GetError();
        }
        path = TestDirs::Path(file);
        ASSERT_EQ(writer.Write(path), 1) << writer.GetError();
        ASSERT_EQ(pack.Open(CTarrowString(path.c_str()), CTarrowString(key ? key : "")), 1);
    }
    std::string path;
    CTarrowMediaPack pack;
};

// The companion's grey of 128 becomes the alpha, 0x80, and scales the colour: 200 * 128 / 255 is
// 100 (0x64), 100 gives 50 (0x32) and 50 gives 25 (0x19), hence 0x80643219. Names are given
// without the /ui folder, with or without a leading slash.
TEST_F(ImagePack, LoadsEntriesWithTheirCompanion)
{
    Build("plain.tpk", nullptr);
    Surface s;
    const CTarrowSurfaceDesc withAlpha = { 0, 0, 0, 0, TARROW_SURFACE_LOAD_ALPHA };
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("/button.png"), 0, &withAlpha), 1);
    EXPECT_EQ(s.GetWidth(), 4);
    EXPECT_EQ(s.GetHeight(), 2);
    // The surface keeps the name it was asked for, not the full entry name in the pack.
    EXPECT_TRUE(s.GetID() == CTarrowString("/button.png"));
    // premultiplied by the companion's blue channel
    EXPECT_EQ(s.GetPixel(3, 1), 0x80643219u);

    // without 0x20, or with 0x10 as well, the companion is not read
    const CTarrowSurfaceDesc both = { 0, 0, 0, 0, TARROW_SURFACE_LOAD_ALPHA | TARROW_SURFACE_NO_ALPHA };
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("/button.png"), 0, &both), 1);
    EXPECT_EQ(s.GetPixel(0, 0), 0xFFC86432u);
    // no companion, or one of another size: opaque, and the load succeeds
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("icon.png"), 0, &withAlpha), 1);
    EXPECT_EQ(s.GetPixel(2, 2), 0xFF0A141Eu);
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("/wide.png"), 0, &withAlpha), 1);
    EXPECT_EQ(s.GetPixel(2, 2), 0xFF0A141Eu);
    // by index with an empty name
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString(), 2, nullptr), 1);
    // Indices count from 0: entries 0 and 1 are 4 pixels wide, so a width of 3 shows that the icon
    // was loaded.
    EXPECT_EQ(s.GetWidth(), 3);
}

// Expects 8 when no entry matches the name or index, 4 when the entry exists but cannot be
// decoded, and 2 when there is no pack. A good image is loaded first so that a failed lookup has
// pixels to preserve.
TEST_F(ImagePack, FailureCodes)
{
    Build("failures.tpk", nullptr);
    Surface s;
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("icon.png"), 0, nullptr), 1);
    // a missing entry leaves the pixels as they were
    uint8_t* before = s.pixels;
    EXPECT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("missing.png"), 0, nullptr), 8);
    // The same pointer, not just equal content: the failed lookup neither freed nor reallocated
    // the pixels.
    EXPECT_EQ(s.pixels, before);
    EXPECT_EQ(s.GetPixel(0, 0), 0xFF0A141Eu);
    EXPECT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString(), 99, nullptr), 8);
    EXPECT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("truncated.png"), 0, nullptr), 4);
    EXPECT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("junk.png"), 0, nullptr), 4);
    EXPECT_EQ(s.LoadFromPack(nullptr, nullptr, CTarrowString("icon.png"), 0, nullptr), 2);
}

TEST_F(ImagePack, KeyedPackIsUnscrambled)
{
    Build("keyed.tpk", "a pack key");
    Surface s;
    const CTarrowSurfaceDesc withAlpha = { 0, 0, 0, 0, TARROW_SURFACE_LOAD_ALPHA };
    ASSERT_EQ(s.LoadFromPack(nullptr, &pack, CTarrowString("button.png"), 0, &withAlpha), 1);
    // The same value as from the plain pack. Its alpha comes from the companion, so both entries
    // must have been unscrambled correctly.
    EXPECT_EQ(s.GetPixel(3, 1), 0x80643219u);
}

}
