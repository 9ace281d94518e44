/*
 * Tests the text input in two settings: without a window, where character codes go straight into
 * OnChar, and on a real X window, where Init also creates a GTK input method context. The text and
 * the done flag are the results compared after typing. A last test captures standard output to see
 * what the input method handlers print.
 */
#include <gtest/gtest.h>

#include <string>

#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include "TestApplication.h"
#include "app/TarrowIMHandlers.h"
#include "app/TarrowTextInput.h"
#include "support/TestDisplay.h"

namespace {

std::string Chars(const CTarrowString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// Feeds the codes one by one, as the text widget does.
std::string Type(CTarrowTextInput& input, const std::vector<unsigned>& codes) {
    // Nothing is reset first, so a second call on the same input adds to the text already there.
    for (unsigned c : codes) input.OnChar(c);
    return Chars(input.GetText());
}

TEST(TarrowTextInput, Typing) {
    const struct {
        const char* what;
        const char* initial;
        uint32_t max;
        std::vector<unsigned> codes;
        const char* text;
        int done;
    } cases[] = {
        { "ab, backspace, c, Enter", "", 255, { 'a', 'b', 8, 'c', 13 }, "ac", 1 },
        { "nothing after Enter", "", 255, { 'a', 13, 'x', 8 }, "a", 1 },
        { "LF ends like CR", "", 255, { 'q', 10, 'x' }, "q", 1 },
        { "maximum length 3", "", 3, { 'a', 'b', 'c', 'd' }, "abc", 0 },
        { "backspace on empty text", "", 255, { 8, 8, 'z' }, "z", 0 },
        { "tab and control codes are ignored", "", 255, { 9, 0, 1, 7, 11, 12, 'k' }, "k", 0 },
        { "127 and above are appended", "", 255, { 127, 200 }, "\x7f\xc8", 0 },
        { "initial text is kept beyond the maximum", "abcdef", 3, { 'x', 8 }, "abcde", 0 },
    };
    for (const auto& c : cases) {
        CTarrowTextInput input;
        // Window 0 still counts as success; typing works without an input method.
        EXPECT_EQ(input.Init(0, CTarrowString(c.initial), CTarrowString("hint"), c.max), 1);
        EXPECT_EQ(Type(input, c.codes), c.text) << c.what;
        EXPECT_EQ(input.IsDone(), c.done) << c.what;
    }
}

TEST(TarrowTextInput, ShowCollectsAgainAndSetTextCuts) {
    CTarrowTextInput input;
    input.Init(0, CTarrowString(), CTarrowString(), 4);
    Type(input, { 'a', 13 });
    EXPECT_EQ(input.IsDone(), 1);
    input.Show();   // without a context it only clears done
    EXPECT_EQ(input.IsDone(), 0);
    EXPECT_EQ(Type(input, { 'b' }), "ab");
    // SetText cuts to the maximum of 4, whereas the initial text given to Init is kept whole, as
    // the "abcdef" case above shows.
    input.SetText(CTarrowString("123456"));
    EXPECT_EQ(Chars(input.GetText()), "1234");
    input.SetDone();
    EXPECT_EQ(input.IsDone(), 1);
    input.ClearDone();
    EXPECT_EQ(input.IsDone(), 0);
    input.SetPasswordMode(1);
    EXPECT_EQ(input.passwordMode, 1);
}

TEST(TarrowTextInput, InputMethodOnTheWindow) {
    ASSERT_FALSE(TestDisplay::Start().empty());
    // Declared before the application so that it is destroyed after it: the extension's destructor
    // still writes to the record.
    TestGraphicsRecord record;
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    // Waits until the server has handled the window's creation, so the window also exists for code
    // using another connection.
    XSync(app.GetDisplay(), False);
    {
        // The inner block destroys the input while the application and its window are still alive,
        // which the checks after it depend on.
        CTarrowTextInput input;
        EXPECT_EQ(input.Init(app.GetWindow(), CTarrowString("Tom"), CTarrowString("Name"), 255), 1);
        ASSERT_NE(input.imContext, nullptr);
        EXPECT_TRUE(GTK_IS_IM_MULTICONTEXT(input.imContext));
        EXPECT_EQ(input.window, app.GetWindow());
        EXPECT_EQ(Chars(input.title), "Name");
        input.Show();
        EXPECT_EQ(Type(input, { '!', 13 }), "Tom!");
        // Init again replaces the context.
        EXPECT_EQ(input.Init(app.GetWindow(), CTarrowString(), CTarrowString(), 8), 1);
        ASSERT_NE(input.imContext, nullptr);
    }
    // The application's window outlives the text input.
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(app.GetDisplay(), (Window)app.GetWindow(), &attributes));
    app.running = 1;
    // XPending keeps the loop from blocking, since XNextEvent waits when the queue is empty. If an
    // event left by the input ended the application, running would no longer be 1.
    while (XPending(app.GetDisplay())) {
        XEvent e;
        XNextEvent(app.GetDisplay(), &e);
        app.HandleXEvent(&e);
    }
    EXPECT_EQ(app.running, 1) << "the text input closed the window";
}

TEST(TarrowTextInput, HandlersNeverPrintTheCommittedText) {
    testing::internal::CaptureStdout();
    // The text is eight bytes but seven characters, as the last one takes two bytes in UTF-8; the
    // expected line has seven stars.
    TE_HandleIMCommit(nullptr, "s3cret\xc3\xa9", nullptr);
    TE_HandleIMPreeditStart(nullptr, nullptr);
    TE_HandleIMPreeditEnd(nullptr, nullptr);
    TE_HandleIMPreeditChanged(nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "commit- *******\nTE_HandleIMPreeditStart\nTE_HandleIMPreeditEnd\nTE_HandleIMPreeditChanged\n");
}

}
