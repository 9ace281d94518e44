/*
 * Judges what the player typed, turns reply codes into messages, picks the password digest for a
 * login and puts web links together. The message functions share one convention: null means there
 * is nothing to show, any other result is the text for the player. The field checks lean on two
 * character sets and a small membership test, while the digest and link functions hand back
 * strings. Nothing is kept between calls, so they can be made in any order.
 */
#include "client/VorlLoginRules.h"

#include "client/VorlDevice.h"
#include "net/VorlElement.h"
#include "net/VorlNetworkSession.h"
#include "ui/WebButton.h"

const wchar_t* const CVorlLoginRules::kMaskedPassword = L"*****";

namespace {

// The cast through uint8_t keeps a set byte above 0x7F from being sign-extended before the
// comparison. The terminator ends the loop uncompared, so a zero unit is in no set.
int InSet(TarrowChar c, const char* set)
{
    for (const char* p = set; *p; p++)
        if ((TarrowChar)(uint8_t)*p == c) return 1;
    return 0;
}

// An empty text passes, since the loop finds nothing to refuse; a caller that needs content tests
// the length itself, as CheckEmail does.
int AllInSet(const CTarrowString& text, const char* set)
{
    for (int i = 0; i < text.GetLength(); i++)
        if (!InSet(text[i], set)) return 0;
    return 1;
}

const char kAccountChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890-_";
const char kEmailChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890-_@.";

}

int CVorlLoginRules::IsValidAccountName(const CTarrowString& text)
{
    const int n = text.GetLength();
    return n >= 4 && n <= 15 && AllInSet(text, kAccountChars);
}

int CVorlLoginRules::IsValidEmailCharset(const CTarrowString& text)
{
    return AllInSet(text, kEmailChars);
}

const wchar_t* CVorlLoginRules::CheckEmail(const CTarrowString& email, int agreed)
{
    if (email.GetLength() == 0 || email.FindChar('@') < 0 || email.FindChar('.') < 0)
        return L"Invalid e-mail address.";
    if (!IsValidEmailCharset(email))
        return L"Invalid e-mail adress, the e-mail address can only consist of the following characters: "
               L"a-z, A-Z, 0-9, _ - @ .";
    if (!agreed) return L"You have to agree to the Vorl Arcade Terms of Use.";
    return nullptr;
}

const wchar_t* CVorlLoginRules::CheckRegistration(const CTarrowString& name, const CTarrowString& password)
{
    if (name.GetLength() == 0 || password.GetLength() == 0) return L"Please fill in both of the fields.";
    if (!IsValidAccountName(name) || !IsValidAccountName(password))
        return L"The username and password can only consist of the following (4-15) characters: "
               L"a-z, A-Z, 0-9, _ -";
    return nullptr;
}

const wchar_t* CVorlLoginRules::CheckLoginFields(const CTarrowString& name, const CTarrowString& password)
{
    if (name.GetLength() == 0 || password.GetLength() == 0) return L"Please fill in both fields.";
    if (!IsValidAccountName(name)) return L"Invalid username or password.";
    return nullptr;
}

const wchar_t* CVorlLoginRules::CheckTypedText(const CTarrowString& text)
{
    if (VorlElement::CanCarryText(text)) return nullptr;
    return L"Only Latin letters, digits and the usual signs can be used here.";
}

const wchar_t* CVorlLoginRules::EmailCheckText(int code)
{
    switch (code) {
    case -1: return L"This e-mail is already reserved";
    case -2: return L"An account has already been created for this Facebook Id";
    case -3: return L"Invalid e-mail address.";
    default: return nullptr;
    }
}

const wchar_t* CVorlLoginRules::RegistrationText(int code)
{
    // 0, -3 and lower codes all end at the last text.
    if (code > 0) return nullptr;
    if (code == -1) return L"E-mail not registered";
    if (code == -2) return L"Failed to register user for unknown reason";
    return L"Username already in use";
}

void CVorlLoginRules::ChooseDigest(const CTarrowString& name, const CTarrowString& password,
                                   const CTarrowString& salt, const CTarrowString& heldDigest,
                                   const CTarrowString& heldUser, CTarrowString& out)
{
    const int ownDigest = heldDigest.GetLength() > 0 && heldUser.GetLength() > 0 && heldUser == name;
    const int masked = password == CTarrowString(kMaskedPassword);
    if (password.GetLength() > 0 && !(masked && ownDigest)) {
        CVorlNetworkSession::HashPassword(out, password, salt);
        return;
    }
    // An empty field, or the stand-in over this user's own digest.
    if (ownDigest) out = heldDigest;
    else out = CTarrowString();
}

CTarrowString CVorlLoginRules::MakeWebLink(const char* path, const CTarrowString& query)
{
    CTarrowString link("http://");
    link.Append(CTarrowString(CWebButton::GetPlatformWebHost()));
    link.Append(CTarrowString(path));
    // Keys and separators stay; each value is encoded.
    int at = 0;
    const int n = query.GetLength();
    while (at < n) {
        const int eq = query.FindChar('=', at);
        // Searching from at + 1 steps over the pair's own leading '&' and makes the loop advance.
        // In "&a=1 2&b=3" the first round has at 0, eq 2 and amp 6: "&a=" is copied, "1 2" is
        // encoded, and the second round starts at 6.
        int amp = query.FindChar('&', at + 1);
        if (amp < 0) amp = n;
        // An '=' beyond the next '&' belongs to a later pair, so this piece has no value and is
        // copied unchanged.
        if (eq < 0 || eq > amp) {
            link.Append(CTarrowString(query, at, amp - at));
        } else {
            link.Append(CTarrowString(query, at, eq + 1 - at));
            CTarrowString value(query, eq + 1, amp - eq - 1);
            CVorlDevice::PercentEncode(value);
            link.Append(value);
        }
        at = amp;
    }
    return link;
}
