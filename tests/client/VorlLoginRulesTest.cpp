// The login and registration checks and texts: account names, e-mail
// addresses, reply codes, text the wire cannot carry, the digest a login
// sends, and web links to the platform's host.
#include <gtest/gtest.h>

#include <string>

#include "client/VorlLoginRules.h"
#include "net/VorlNetworkSession.h"
#include "ui/WebButton.h"

namespace {

// Each character is cast to char, so only its low 8 bits survive: 0xE4 stays itself, while 0x20AC
// would come out as 0xAC. Comparisons through this helper therefore mean something only for texts
// up to U+00FF.
std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// The checks answer null when there is nothing to complain about. Turning null into "(none)" lets
// the tables hold plain strings and keeps the CTarrowString constructor from being handed a null
// pointer.
std::string Text(const wchar_t* t)
{
    return t ? Narrow(CTarrowString(t)) : std::string("(none)");
}

TEST(VorlLoginRules, AccountNames)
{
    // Both ends of the length range are pinned: 3 characters fail and 4 pass, 15 pass and 16 fail.
    // The rows with a dot, a space, an @ or the byte 0xE4 have an allowed length, so only the
    // character can refuse them.
    struct Case { const char* name; int valid; } cases[] = {
        {"abc", 0},
        {"abcd", 1},
        {"abcdefghijklmno", 1},      // 15
        {"abcdefghijklmnop", 0},     // 16
        {"", 0},
        {"Az09-_", 1},
        {"john.doe", 0},
        {"john doe", 0},
        {"john@doe", 0},
        {"ABCDEFGHIJKLMNO", 1},
        {"0123", 1},
        {"j\xe4ger", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, CVorlLoginRules::IsValidAccountName(CTarrowString(c.name))) << c.name;
}

TEST(VorlLoginRules, LoginFields)
{
    // An empty field is reported before the name rule is applied, so "" gets the fill-in message
    // although it is also too short. "a.bc" has four characters and fails for its dot alone.
    struct Case { const char* name; const char* password; const char* message; } cases[] = {
        {"", "secret", "Please fill in both fields."},
        {"player1", "", "Please fill in both fields."},
        {"abc", "secret", "Invalid username or password."},
        {"abcdefghijklmnop", "x", "Invalid username or password."},
        {"a.bc", "x", "Invalid username or password."},
        {"abcd", "x", "(none)"},
        // The password's characters and length are not checked.
        {"abcdefghijklmno", "p @ss. w0rd with spaces and more than fifteen", "(none)"},
    };
    // Text returns a std::string, so the comparison with the const char* goes by content and not
    // by pointer.
    for (const Case& c : cases)
        EXPECT_EQ(c.message, Text(CVorlLoginRules::CheckLoginFields(CTarrowString(c.name), CTarrowString(c.password))))
            << c.name << " / " << c.password;
}

TEST(VorlLoginRules, EmailChecks)
{
    const char* invalid = "Invalid e-mail address.";
    const char* charset = "Invalid e-mail adress, the e-mail address can only consist of the following characters: "
                          "a-z, A-Z, 0-9, _ - @ .";
    const char* terms = "You have to agree to the Vorl Arcade Terms of Use.";
    // The order is shape, then characters, then agreement. The shape needs only an '@' and a '.'
    // somewhere, which is why "@." passes with nothing around them and "nobody@example" does not.
    struct Case { const char* email; int agreed; const char* message; } cases[] = {
        {"", 1, invalid},
        {"nobody.example.com", 1, invalid},
        {"nobody@example", 1, invalid},
        {"first.last@example", 1, "(none)"},    // the only '.' before the '@'
        {"a+b@example.com", 1, charset},
        {"a b@example.com", 1, charset},
        {"@.", 1, "(none)"},
        {"me@example.com", 0, terms},
        {"me@example.com", 1, "(none)"},
        {"a+b@example.com", 0, charset},        // the address is checked before the agreement
        {"ME_-9@EXAMPLE.COM", 1, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, Text(CVorlLoginRules::CheckEmail(CTarrowString(c.email), c.agreed))) << c.email;
}

TEST(VorlLoginRules, RegistrationFields)
{
    const char* both = "Please fill in both of the fields.";
    const char* rule = "The username and password can only consist of the following (4-15) characters: "
                       "a-z, A-Z, 0-9, _ -";
    // Unlike at login, the password here falls under the same 4-15 character rule as the name, so
    // each limit is tried once on either side with the other field valid.
    struct Case { const char* name; const char* password; const char* message; } cases[] = {
        {"", "secret1", both},
        {"player", "", both},
        {"abc", "secret1", rule},
        {"player", "abc", rule},
        {"abcdefghijklmno", "abcdefghijklmno", "(none)"},
        {"abcdefghijklmnop", "secret1", rule},
        {"player", "abcdefghijklmnop", rule},
        {"player", "pass word", rule},
        {"pl-a_y9", "Se-cr_3t", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message,
                  Text(CVorlLoginRules::CheckRegistration(CTarrowString(c.name), CTarrowString(c.password))))
            << c.name << " / " << c.password;
}

TEST(VorlLoginRules, ReplyCodes)
{
    // The two functions read the same number differently: 0 gives no e-mail text but a
    // registration error. A null text alone does not tell a caller which reply came, since 1, 0
    // and -100 all give null for the e-mail check.
    struct Case { int code; const char* email; const char* registration; } cases[] = {
        {1, "(none)", "(none)"},
        {2, "(none)", "(none)"},
        {0, "(none)", "Username already in use"},
        {-1, "This e-mail is already reserved", "E-mail not registered"},
        {-2, "An account has already been created for this Facebook Id",
         "Failed to register user for unknown reason"},
        {-3, "Invalid e-mail address.", "Username already in use"},
        {-4, "(none)", "Username already in use"},
        {-100, "(none)", "Username already in use"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.email, Text(CVorlLoginRules::EmailCheckText(c.code))) << c.code;
        EXPECT_EQ(c.registration, Text(CVorlLoginRules::RegistrationText(c.code))) << c.code;
    }
}

TEST(VorlLoginRules, TextTheWireCannotCarryIsRefused)
{
    // 0xFF is the highest character accepted, and 0x20AC and 0x0416 lie above it. The closing 0 in
    // each array ends the string, as no length is passed.
    const TarrowChar latin[] = {'J', 0xE4, 'g', 'e', 'r', 0xFF, 0};
    const TarrowChar euro[] = {'p', 0x20AC, 0};
    const TarrowChar cyrillic[] = {0x0416, 'a', 'b', 'c', 0};
    EXPECT_EQ(nullptr, CVorlLoginRules::CheckTypedText(CTarrowString(latin)));
    EXPECT_EQ(nullptr, CVorlLoginRules::CheckTypedText(CTarrowString()));
    // Only the presence of a message is checked here, so its wording can change without failing
    // this test.
    EXPECT_NE(nullptr, CVorlLoginRules::CheckTypedText(CTarrowString(euro)));
    EXPECT_NE(nullptr, CVorlLoginRules::CheckTypedText(CTarrowString(cyrillic)));
}

TEST(VorlLoginRules, DigestSent)
{
    // Three distinct digests show which branch was taken: the typed password hashed, the five
    // stars hashed as if they were a password, and the held one passed through unchanged.
    CTarrowString salt("s4lt"), typed, masked;
    CVorlNetworkSession::HashPassword(typed, CTarrowString("hunter22"), salt);
    CVorlNetworkSession::HashPassword(masked, CTarrowString("*****"), salt);
    const CTarrowString held("0123456789abcdef0123456789abcdef");
    // The held digest is expected only when the name equals heldUser and the password is "*****"
    // or empty. The expect pointers refer to the locals above, which must outlive the table.
    struct Case { const char* name; const char* password; const char* heldUser; const CTarrowString* expect; } cases[] = {
        {"alice", "hunter22", "alice", &typed},   // a typed password is always hashed
        {"bob", "hunter22", "alice", &typed},
        {"alice", "*****", "alice", &held},       // the stand-in over alice's own digest
        {"bob", "*****", "alice", &masked},       // never alice's digest for bob: the text is his password
        {"alice", "*****", "", &masked},
        {"alice", "", "alice", &held},
    };
    for (const Case& c : cases) {
        // Starting from "junk" makes a call that leaves the output untouched fail the comparison.
        CTarrowString out("junk");
        CVorlLoginRules::ChooseDigest(CTarrowString(c.name), CTarrowString(c.password), salt, held,
                                      CTarrowString(c.heldUser), out);
        EXPECT_EQ(Narrow(*c.expect), Narrow(out)) << c.name << " / " << c.password << " held by " << c.heldUser;
    }
    // An empty password for a name that does not own the held digest must clear the output,
    // neither hashing the empty text nor keeping what was there.
    CTarrowString out("junk");
    CVorlLoginRules::ChooseDigest(CTarrowString("bob"), CTarrowString(), salt, held, CTarrowString("alice"), out);
    EXPECT_EQ("", Narrow(out));
}

TEST(VorlLoginRules, WebLinksGoToThePlatformHostEncoded)
{
    const std::string host = std::string("http://") + CWebButton::GetPlatformWebHost();
    // The path is copied as it stands, while in the query '&' and '=' stay as separators and other
    // special characters are escaped: "a b" becomes "a%20b" and "x#y?z" becomes "x%23y%3Fz". A raw
    // '#' would start a fragment and cut off the rest of the query. The doubled '&' after "forgot"
    // comes from joining the two parts and is not collapsed.
    struct Case { const char* path; const char* query; std::string link; } cases[] = {
        {"/info/terms", "", host + "/info/terms"},
        {"/api/forward.php?link=forgot&", "&game=7&rid=Ovi", host + "/api/forward.php?link=forgot&&game=7&rid=Ovi"},
        {"/api/forward.php?link=forgot&", "&game=7&rid=a b&c=d/e@evil.example",
         host + "/api/forward.php?link=forgot&&game=7&rid=a%20b&c=d%2Fe%40evil%2Eexample"},
        {"/api/forward.php?link=help", "&rid=x#y?z", host + "/api/forward.php?link=help&rid=x%23y%3Fz"},
    };
    for (const Case& c : cases) {
        const CTarrowString link = CVorlLoginRules::MakeWebLink(c.path, CTarrowString(c.query));
        EXPECT_EQ(c.link, Narrow(link)) << c.query;
        // The finished link must also be recognised by the widget's own host check, even when the
        // query contains an '@' and another host's name.
        EXPECT_TRUE(CWebButton::IsPlatformURL(link));
    }
}

}
