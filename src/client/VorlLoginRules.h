#ifndef TARROW_CLIENT_VORLLOGINRULES_H
#define TARROW_CLIENT_VORLLOGINRULES_H

#include "core/TarrowString.h"

/*
 * The login and registration screens' checks and texts, without state.
 * Texts are the exact ones the player sees.
 */
class CVorlLoginRules {
public:
    // The password field's stand-in for a remembered password.
    static const wchar_t* const kMaskedPassword;   // "*****"

    // 4 to 15 characters, each a letter, a digit, '-' or '_'.
    static int IsValidAccountName(const CTarrowString& text);
    // Every character a letter, a digit or one of "-_@.".
    static int IsValidEmailCharset(const CTarrowString& text);
    // The local checks of an e-mail address and the agreement: null when the
    // address may be sent, else the message to show.
    static const wchar_t* CheckEmail(const CTarrowString& email, int agreed);
    // The message of a registration's user name and password, or null.
    static const wchar_t* CheckRegistration(const CTarrowString& name, const CTarrowString& password);
    // The message of the login form's fields (checked only without a
    // remembered login), or null.
    static const wchar_t* CheckLoginFields(const CTarrowString& name, const CTarrowString& password);
    // Null when every unit can travel on the wire, else the message refusing it.
    static const wchar_t* CheckTypedText(const CTarrowString& text);

    // The message of an e-mail check's reply code; null for 1 and for codes
    // that show nothing.
    static const wchar_t* EmailCheckText(int code);
    // The message of a registration's reply code; null above 0 (registered).
    static const wchar_t* RegistrationText(int code);

    // The digest to send: the hash of the typed password with the salt, or
    // the held digest when the field shows the stand-in (or is empty) and
    // the held digest belongs to this user; else empty.
    static void ChooseDigest(const CTarrowString& name, const CTarrowString& password, const CTarrowString& salt,
                             const CTarrowString& heldDigest, const CTarrowString& heldUser, CTarrowString& out);

    // "http://" + the platform's web host + path, then the query with every
    // value ("&key=value" pairs) percent-encoded.
    static CTarrowString MakeWebLink(const char* path, const CTarrowString& query);
};

#endif
