// The media packs that the build makes, opened through the resource manager as
// the program opens them: every name that assets/needed-names.txt says a screen
// asks for is found and loads, the layouts hold the widgets and actions the code
// looks up, the pack rules hold (unique names, no name inside another, removed
// packs hold nothing a later screen needs, no mip-maps for sides that are not
// powers of two), and the achievement texts read as the station reads them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceFixtures.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "client/VorlResourceManager.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowSurface.h"
#include "support/TestAlsa.h"
#include "support/TestGLContext.h"

using namespace ResourceFixtures;

namespace {

// The trailing slash matters: tests append a file name directly to this, and SetUp hands it to the
// manager as its resource folder.
const std::string kPacks = TARROW_RESOURCE_DIR "/";
// Used by the uniqueness test, which opens each pack by itself. A new pack has to be entered here
// to be covered by that test.
const char* const kShipped[] = { "vorlsounds.tpk", "vorllayouts.tpk", "vorlfonts_240.tpk", "vorlfonts_320.tpk",
                                 "vorlfonts_360.tpk", "vorlfonts_480.tpk", "vorlfonts_640.tpk",
                                 "vorlnotifications_480.tpk", "vorlintro.tpk", "title.tpk", "achievements.tpk",
                                 "vorllobby_480.tpk" };
// Packs that their screen removes again.
const std::set<std::string> kRemoved = { "vorlintro.tpk", "title.tpk" };

CTarrowString S(const std::string& text) { return CTarrowString(text.c_str()); }

// Keeps one char of each character, which is exact for ASCII names.
std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

// One line of needed-names.txt. For a pack, where may be "screen", meaning the variant is picked
// by screen size; for a widget or an action it is the layout file. type is the expected widget
// type, or "any".
struct Need {
    std::string screen, kind, name, where, type;
};

// Keeps the order of the file, which the program-order test relies on. A list that can't be opened
// gives an empty result, and SetUp turns that into a failure.
std::vector<Need> ReadNeeds()
{
    std::vector<Need> needs;
    FILE* f = fopen(TARROW_SOURCE_DIR "/assets/needed-names.txt", "r");
    if (!f) return needs;
    char line[512];
    // One pass takes at most 511 characters, so entries must stay shorter; the rest of a longer
    // one would be parsed as an entry of its own.
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        std::istringstream words(line);
        Need n;
        // Blank lines and lines with fewer than three words are dropped here.
        if (words >> n.screen >> n.kind >> n.name) {
            // Both words are optional and stay empty when the line ends early.
            words >> n.where >> n.type;
            needs.push_back(n);
        }
    }
    fclose(f);
    return needs;
}

// The index in the result is the index in the pack, so the tests can tell which entry a
// first-match lookup meets first.
std::vector<std::string> EntryNames(CTarrowMediaPack& pack)
{
    std::vector<std::string> names;
    for (int i = 0; i < pack.GetEntryCount(); i++) names.push_back(Narrow(pack.GetEntry(i)->name));
    return names;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name comes back.
// "/tpk.meta" gives "tpk.meta".
std::string Bare(const std::string& entry) { return entry.substr(entry.rfind('/') + 1); }

// v & (v - 1) clears the lowest set bit, so nothing is left when there was just one: 64 & 63 is 0,
// but 480 & 479 is 448. The first test keeps 0 out.
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The elements of a layout, walked depth first.
struct Element {
    std::string name, type;
    // Borrowed from the tree that was walked; it dangles once that tree is cleared.
    CTarrowXMLDataNode* node;
};

// Appends the elements below node, not node itself, each parent before its children. A null node
// adds nothing.
void CollectElements(CTarrowXMLDataNode* node, std::vector<Element>& out)
{
    for (CTarrowXMLDataNode* c = node ? node->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        // Also keeps a null name away from strcmp below.
        if (c->IsValue() || !c->GetName()) continue;
        if (!strcmp(c->GetName(), "element"))
            out.push_back({ c->GetString("$name", ""), c->GetString("$type", ""), c });
        // Goes down through nodes that are not elements too, so an element nested in some other
        // tag is still found.
        CollectElements(c, out);
    }
}

class MediaPacks : public ::testing::Test {
protected:
    // The list is read once for the suite and shared by the tests, which only read it.
    static void SetUpTestSuite() { needs = ReadNeeds(); }

    void SetUp() override
    {
        ASSERT_FALSE(needs.empty()) << "assets/needed-names.txt is missing or empty";
        // A failed assertion here skips the test body, but TearDown still runs. The context comes
        // first because loading surfaces creates textures.
        ASSERT_TRUE(gl.Create());
        app = SharedApp();
        ASSERT_NE(app, nullptr);
        // The size the layouts are drawn for, at which the 480 packs need no scaling.
        app->SetScreen(800, 480);
        // Has to come before Init, which opens the output.
        TestAlsa::UseNull();
        ASSERT_EQ(sound.Init(0, 44100, 16, 2, 0, TARROW_SOUNDENGINE_NO_THREAD, 0), 1);
        manager.Init(app, &sound);
        manager.SetResourceFolder(S(kPacks));
    }
    void TearDown() override
    {
        // The manager was given a pointer to the sound engine, so it lets go of its resources
        // while the engine is still up.
        manager.ReleaseAll();
        sound.Shutdown();
    }

    // The packs of the second frame, as the program adds them.
    void AddStartPacks()
    {
        for (const Need& n : needs) {
            if (n.screen != "start" || n.kind != "pack") continue;
            // Here the list gives a name without size or extension: at 800 x 480 "vorlfonts"
            // becomes "vorlfonts_480.tpk".
            if (n.where == "screen")
                EXPECT_EQ(manager.AddMediaPackForScreen(S(n.name)), 1) << n.name;
            else
                EXPECT_EQ(manager.AddMediaPack(S(n.name)), 1) << n.name;
        }
    }

    // Loads one needed resource through the manager and gives it back.
    void Resolve(const Need& n)
    {
        // The assertions below leave only this helper, so the caller goes on with the next name;
        // the trace tells which one failed. A kind without a branch passes unchecked.
        SCOPED_TRACE(n.screen + " " + n.kind + " " + n.name);
        if (n.kind == "surface") {
            CTarrowSurface* s = manager.GetSurface(S(n.name));
            ASSERT_NE(s, nullptr);
            // OpenGL never hands out 0 as the name of a texture, so 0 means nothing was uploaded.
            EXPECT_NE(s->texture, 0u);
            const bool pow2 = PowerOfTwo(s->GetWidth()) && PowerOfTwo(s->GetHeight());
            // Both sides must be powers of two: 256 x 64 expects mip-maps, 200 x 72 expects none.
            EXPECT_EQ(s->mipmapped, pow2 ? 1 : 0) << s->GetWidth() << " x " << s->GetHeight();
            manager.ReleaseSurface(s);
        } else if (n.kind == "sound") {
            CTarrowSoundWave* w = manager.GetSound(S(n.name));
            ASSERT_NE(w, nullptr);
            manager.ReleaseSound(w);
        } else if (n.kind == "font") {
            CTarrowBitmapFont* f = manager.GetFont(S(n.name));
            ASSERT_NE(f, nullptr);
            manager.ReleaseFont(f);
        } else if (n.kind == "file") {
            // ReadFile allocates the buffer and the caller frees it with delete[]. It stays null
            // if nothing was read, which delete[] accepts.
            uint8_t* data = nullptr;
            EXPECT_GT(manager.ReadFile(S(n.name), &data), 0);
            delete[] data;
        }
    }

    static std::vector<Need> needs;
    // Members are destroyed in reverse order, so the context declared first outlives the sound
    // engine and the manager.
    TestGLContext gl;
    App* app = nullptr;
    CTarrowSoundEngine sound;
    CVorlResourceManager manager;
};

std::vector<Need> MediaPacks::needs;

TEST_F(MediaPacks, EveryScreenFindsItsNamesInTheOrderOfTheProgram)
{
    AddStartPacks();
    // Intro and title add their pack, load, and remove it again; the screens
    // after them must still find everything.
    std::string open;
    // The order of the list stands for the order of the program, so moving a line in it changes
    // what this test proves.
    for (const Need& n : needs) {
        // The start packs are already added, and widgets and actions are checked against their
        // layouts in another test.
        if (n.screen == "start" || n.kind == "elsewhere" || n.kind == "text" || n.kind == "widget" ||
            n.kind == "action")
            continue;
        if (n.kind == "pack") {
            // open names the added pack that still has to go, or is empty. If title.tpk follows
            // vorlintro.tpk, the intro pack is removed before the title pack is added.
            if (!open.empty()) {
                EXPECT_EQ(manager.RemoveMediaPack(S(open)), 1);
            }
            EXPECT_EQ(manager.AddMediaPack(S(n.name)), 1) << n.name;
            // A pack outside kRemoved leaves open empty and so stays for the rest of the run.
            open = kRemoved.count(n.name) ? n.name : "";
            continue;
        }
        // The first name of another screen removes the pack before it is resolved. A name found
        // only in the intro or title pack then fails, as it would in the program.
        if (!open.empty() && !(n.screen == "intro" || n.screen == "title")) {
            EXPECT_EQ(manager.RemoveMediaPack(S(open)), 1);
            open.clear();
        }
        Resolve(n);
    }
}

TEST_F(MediaPacks, ImagesLoadUnscaledAtTheirSideAndEveryFontVariantIsAtScale)
{
    AddStartPacks();
    CTarrowSurface* button = manager.GetSurface(S("vorl-button.png"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetWidth(), 200);
    EXPECT_EQ(button->GetHeight(), 72);
    EXPECT_EQ(button->mipmapped, 0);
    manager.ReleaseSurface(button);
    // The title picture takes its transparency from its "_alpha" companion.
    ASSERT_EQ(manager.AddMediaPack(S("title.tpk")), 1);
    CTarrowSurface* title = manager.GetSurface(S("title.jpg"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetWidth(), 600);
    // The top byte of a pixel is its alpha: 0 near the corner is fully transparent, 255 inside the
    // picture is opaque.
    EXPECT_EQ(title->GetPixel(2, 2) >> 24, 0u);
    EXPECT_EQ(title->GetPixel(300, 200) >> 24, 255u);
    manager.ReleaseSurface(title);
    // Drops the start packs, so that GetPack(0) in the loop is the font pack just added.
    manager.ReleaseAll();

    // Each side the manager tries has its own fonts, unscaled; other sides scale the nearest below.
    const int sides[][2] = { { 800, 480 }, { 640, 360 }, { 480, 320 }, { 320, 240 }, { 1280, 720 }, { 400, 360 } };
    for (const auto& side : sides) {
        SCOPED_TRACE(std::to_string(side[0]) + " x " + std::to_string(side[1]));
        manager.Init(app, &sound);
        // Must precede adding the pack, because the variant is chosen from the screen height.
        app->SetScreen(side[0], side[1]);
        ASSERT_EQ(manager.AddMediaPackForScreen(S("vorlfonts")), 1);
        // The largest variant not above the height, with 240 as the floor; the width plays no
        // part. A height of 720 takes 640 and a scale of 1.125, while 400 x 360 takes 360 and a
        // scale of 1.
        const int expected = side[1] >= 640 ? 640 : side[1] >= 480 ? 480 : side[1] >= 360 ? 360 : side[1] >= 320 ? 320 : 240;
        EXPECT_EQ(Narrow(manager.GetPack(0)->name), "vorlfonts_" + std::to_string(expected) + ".tpk");
        for (const char* name : { "vorl-text.fnt", "vorl-bold.fnt", "vorl-title.fnt" }) {
            CTarrowBitmapFont* font = manager.GetFont(S(name));
            ASSERT_NE(font, nullptr) << name;
            EXPECT_FLOAT_EQ(font->GetScale(), (float)side[1] / (float)expected);
            // Integer division: at a height of 480 a line must be taller than 16 pixels, at 320
            // taller than 10.
            EXPECT_GT(font->GetLineHeight(), side[1] / 30) << name;
            EXPECT_GT(font->GetTextWidth(S("Network error")), 0);
            manager.ReleaseFont(font);
        }
        manager.ReleaseAll();
    }
    // The app is shared beyond this test, so the usual size is put back.
    app->SetScreen(800, 480);
}

TEST_F(MediaPacks, LayoutsHoldTheWidgetsAndActionsTheCodeLooksUp)
{
    AddStartPacks();
    // The packs of later screens that stay open (the login screen's).
    for (const Need& n : needs)
        if (n.kind == "pack" && n.screen != "start" && !kRemoved.count(n.name)) {
            EXPECT_EQ(manager.AddMediaPack(S(n.name)), 1) << n.name;
        }
    std::map<std::string, std::set<std::string>> actions;   // layout -> actions the code registers
    for (const Need& n : needs)
        if (n.kind == "action") actions[n.where].insert(n.name);
    std::set<std::string> layouts;
    // The length test keeps the subtraction from wrapping on short names. The set folds a layout
    // that several screens ask for into one.
    for (const Need& n : needs)
        if (n.kind == "file" && n.name.size() > 4 && n.name.compare(n.name.size() - 4, 4, ".xml") == 0)
            layouts.insert(n.name);
    // Keeps the loop below from passing with layouts left out of the list. Adding or dropping a
    // layout means changing this count.
    ASSERT_EQ(layouts.size(), 15u);

    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        uint8_t* data = nullptr;
        const int size = manager.ReadFile(S(layout), &data);
        ASSERT_GT(size, 0);
        CTarrowFile file;
        ASSERT_EQ(file.OpenMemory((const void*)data, size), 1);
        CTarrowXMLDataNode root;
        ASSERT_EQ(root.Read(&file, size), 1);
        // The file reads straight from data, so it is closed before the buffer is freed. From here
        // on only the parsed tree is used.
        file.Close();
        delete[] data;

        CTarrowXMLDataNode* top = root.GetFirstChild();
        while (top && top->IsValue()) top = top->GetNextSibling();
        ASSERT_NE(top, nullptr);
        CTarrowXMLDataNode* area = top->FindChild("area");
        ASSERT_NE(area, nullptr);
        // The default of 0 makes a missing attribute fail like a wrong one.
        EXPECT_EQ(area->GetInt("$width", 0), 800);
        EXPECT_EQ(area->GetInt("$height", 0), 480);
        std::vector<Element> elements;
        CollectElements(area, elements);

        // The widgets the code finds by name, of the kind it checks.
        for (const Need& n : needs) {
            // Widgets of other layouts are passed over, so the same widget name may occur in
            // several layouts.
            if (n.kind != "widget" || n.where != layout) continue;
            const Element* found = nullptr;
            for (const Element& e : elements)
                if (e.name == n.name && !found) found = &e;
            ASSERT_NE(found, nullptr) << n.name;
            if (n.type != "any") {
                EXPECT_EQ(found->type, n.type) << n.name;
            }
        }
        // Names are unique, so that the lookup finds the one meant.
        std::set<std::string> names;
        // insert reports false in second when the name was already there. Elements without a name
        // are exempt, as no lookup can mean them.
        for (const Element& e : elements)
            if (!e.name.empty()) {
                EXPECT_TRUE(names.insert(e.name).second) << "two elements named " << e.name;
            }

        // Collects the actions that events run, for the opposite check after the loop: a
        // registered action must also be used.
        std::set<std::string> bound;
        for (const Element& e : elements) {
            // Every event runs an action the code registers.
            CTarrowXMLDataNode* events = e.node->FindChild("events");
            for (CTarrowXMLDataNode* ev = events ? events->GetFirstChild() : nullptr; ev; ev = ev->GetNextSibling()) {
                if (ev->IsValue()) continue;
                const std::string action = ev->GetString("$action", "");
                // An event without an action gives "", which fails unless registered. A layout
                // with no actions in the list gets an empty set here, so an event in it fails.
                EXPECT_TRUE(actions[layout].count(action)) << e.name << " runs the unknown action " << action;
                bound.insert(action);
            }
            // Every image and font it names loads.
            for (CTarrowXMLDataNode* c = e.node->GetFirstChild(); c; c = c->GetNextSibling()) {
                if (c->IsValue()) continue;
                // The null default tells a child without a path from one whose path is empty.
                const char* path = c->GetString("$path", nullptr);
                if (path && !strcmp(c->GetName(), "image")) {
                    CTarrowSurface* s = manager.GetSurface(S(path));
                    EXPECT_NE(s, nullptr) << e.name << " shows the unknown image " << path;
                    manager.ReleaseSurface(s);
                }
            }
            CTarrowXMLDataNode* text = e.node->FindChild("text");
            if (text && e.type == "text") {
                const std::string font = text->GetString("$font", "");
                ASSERT_FALSE(font.empty()) << e.name << " would fall back to the built-in font";
                // Layouts name fonts without the extension: "vorl-text" is looked up as
                // "vorl-text.fnt".
                CTarrowBitmapFont* f = manager.GetFont(S(font + ".fnt"));
                EXPECT_NE(f, nullptr) << e.name << " uses the unknown font " << font;
                manager.ReleaseFont(f);
            }
        }
        for (const std::string& action : actions[layout]) {
            EXPECT_TRUE(bound.count(action)) << action << " is bound nowhere";
        }
        // The pointers in elements are dead after this, so it stays the last step of the pass.
        root.Clear();
    }
}

TEST_F(MediaPacks, PackNamesAreUniqueAndRemovedPacksHoldNoLaterName)
{
    std::set<std::string> later;   // names screens after the intro and the title ask for
    // Names of the start screen count as later ones too, since they are not tied to the intro or
    // the title.
    for (const Need& n : needs)
        if (n.screen != "intro" && n.screen != "title" && n.kind != "pack") later.insert(n.name);
    std::map<std::string, std::string> owner;   // bare name -> pack, over the packs loaded together
    for (const char* file : kShipped) {
        SCOPED_TRACE(file);
        CTarrowMediaPack pack;
        ASSERT_EQ(pack.Open(S(kPacks + file), CTarrowString()), 1);
        const std::vector<std::string> names = EntryNames(pack);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0], "/tpk.meta");
        for (size_t i = 0; i < names.size(); i++) {
            // A lookup of "/" + the file name finds this entry and no earlier one.
            const std::string key = "/" + Bare(names[i]);
            // A lookup takes the first entry containing the key, so only earlier entries can hide
            // this one. "/a/x.png" before "/b/x.png" fails, and so does "/x.png2" before "/x.png".
            for (size_t j = 0; j < i; j++) {
                EXPECT_EQ(names[j].find(key), std::string::npos) << names[j] << " hides " << key;
            }
            if (kRemoved.count(file)) {
                EXPECT_FALSE(later.count(Bare(names[i]))) << Bare(names[i]) << " goes with its pack";
            }
            // The font variants stand in for each other: only one is ever added.
            const std::string group = strncmp(file, "vorlfonts_", 10) ? file : "vorlfonts";
            // The metadata entry opens each pack, so it can't be unique across them. The
            // achievement pack skips only this cross-pack comparison; the checks above still cover
            // it.
            if (Bare(names[i]) == "tpk.meta" || !strcmp(file, "achievements.tpk")) continue;
            auto it = owner.find(Bare(names[i]));
            if (it != owner.end() && it->second != group)
                ADD_FAILURE() << Bare(names[i]) << " is in " << it->second << " and " << file;
            owner[Bare(names[i])] = group;
        }
        pack.Close();
    }
}

// Tokens of the achievement text, split as the station splits them.
std::vector<std::string> Tokens(const std::u16string& text, std::vector<std::string>& quoted)
{
    // A quoted string leaves a lone quote mark among the tokens and puts its text into quoted, so
    // the nth mark belongs to the nth text. The input name "First win" gives the tokens name and
    // ", with First win in quoted.
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        // Only these three characters separate words, so braces need white space around them, and
        // a carriage return would stick to its word.
        if (c == ' ' || c == '\t' || c == '\n') {
            i++;
        } else if (c == '"') {
            // There are no escapes: the next quote mark ends the string. An unclosed string runs
            // to the end of the text.
            const size_t end = text.find(u'"', i + 1);
            std::string s;
            for (size_t k = i + 1; k < (end == std::u16string::npos ? text.size() : end); k++) s += (char)text[k];
            tokens.push_back("\"");
            quoted.push_back(s);
            i = end == std::u16string::npos ? text.size() : end + 1;
        } else {
            std::string s;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') s += (char)text[i++];
            tokens.push_back(s);
        }
    }
    return tokens;
}

TEST_F(MediaPacks, AchievementTextsNameTenAchievementsWithTheirIcons)
{
    CTarrowMediaPack pack;
    ASSERT_EQ(pack.Open(S(kPacks + "achievements.tpk"), CTarrowString()), 1);
    const std::vector<std::string> names = EntryNames(pack);
    // Find returns the size of the entry and leaves the pack's stream at its data, so the Read
    // must follow before another lookup in the pack.
    const int size = pack.Find(S("ach_EN.txt"), 0);
    // More than the two bytes of the byte-order mark, which also makes the two index accesses
    // below valid.
    ASSERT_GT(size, 2);
    std::vector<uint8_t> bytes((size_t)size);
    ASSERT_EQ(pack.GetStream()->Read(bytes.data(), size), size);
    ASSERT_EQ(bytes[0], 0xFF);   // UTF-16 little-endian with its byte-order mark
    ASSERT_EQ(bytes[1], 0xFE);
    std::u16string text;
    // The low byte comes first: 0x41 0x00 gives 0x0041, an "A". The bound drops an odd byte at the
    // end.
    for (int i = 2; i + 1 < size; i += 2) text += (char16_t)(bytes[i] | (bytes[i + 1] << 8));
    // Tokens narrows each character to char, which loses nothing below 128.
    for (char16_t c : text) ASSERT_LT((int)c, 128) << "the texts stay in ASCII";

    std::vector<std::string> quoted;
    const std::vector<std::string> tokens = Tokens(text, quoted);
    std::map<int, std::map<std::string, std::string>> found;
    // Runs in step with the quote marks, which holds only while each quoted string follows a key
    // inside a block.
    size_t q = 0;
    for (size_t i = 0; i + 2 < tokens.size(); i++) {
        if (tokens[i] != "achievement") continue;
        // A word that is not a number gives 0, which the check of ids 1 to 10 then rejects.
        const int id = atoi(tokens[i + 1].c_str());
        ASSERT_EQ(tokens[i + 2], "{") << id;
        EXPECT_FALSE(found.count(id)) << "id " << id << " twice";
        // With the tokens achievement 1 { name " } the scan starts at 3, sees the mark at 4,
        // stores the first text under found[1]["name"] and stops at the brace at 5. A key with no
        // string after it is stepped over.
        size_t k = i + 3;
        for (; k + 1 < tokens.size() && tokens[k] != "}"; k++) {
            if (tokens[k + 1] == "\"") {
                found[id][tokens[k]] = quoted[q++];
                k++;
            }
        }
        i = k;
    }
    // Together with the loop below this means exactly the ids 1 to 10, with none besides.
    ASSERT_EQ(found.size(), 10u);
    for (int id = 1; id <= 10; id++) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(found.count(id));
        // A missing key is created empty by the lookup, so absent and empty texts fail alike.
        EXPECT_FALSE(found[id]["name"].empty());
        EXPECT_FALSE(found[id]["description"].empty());
        // The station loads the icon by a plain lookup: the first entry holding the name is the icon.
        const std::string icon = found[id]["surfaceName"];
        ASSERT_FALSE(icon.empty());
        std::string first;
        for (const std::string& n : names)
            if (first.empty() && n.find(icon) != std::string::npos) first = n;
        // A longer name containing the icon's name, if it came earlier in the pack, would be
        // loaded in its place.
        EXPECT_EQ(first, "/" + icon);
        CTarrowSurface* s = CTarrowSurface::New();
        // Reads from the pack opened above without the manager, so that pack has to stay open
        // until the loop ends.
        EXPECT_EQ(s->LoadFromPack(app, &pack, S(icon), 0, nullptr), 1);
        s->Release();
        delete s;
    }
    pack.Close();
    // The resource manager takes the pack too, and reads the texts as a file.
    ASSERT_EQ(manager.AddMediaPack(S("achievements.tpk")), 1);
    uint8_t* data = nullptr;
    // The manager must deliver the same number of bytes as the direct lookup, byte-order mark
    // included.
    EXPECT_EQ(manager.ReadFile(S("ach_EN.txt"), &data), size);
    delete[] data;
}

}
