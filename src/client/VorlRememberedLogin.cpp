/*
 * Reads and writes the login entries of a settings store, keeping the digest in sealed form. Write
 * seals before it touches the store, Read unseals and replaces a digest found in the clear, and
 * both fall back to emptying what cannot be sealed. They go through the seal object, which
 * SetKeyFile sets up, while the static methods need only the store. A null store is accepted by
 * the public methods and nothing is stored then.
 */
#include "client/VorlRememberedLogin.h"

#include "client/VorlSettings.h"

namespace {

// Entries are found by these names, so changing one would orphan the values in existing stores.
const char kAutoLogin[] = "__Vorl_AutoLogin";
const char kUsername[] = "__Vorl_Username";
const char kPassword[] = "__Vorl_Password";
const char kFirstRun[] = "__Vorl_FirstRun";

CVorlSettingsEntry* Entry(CVorlSettings* settings, const char* name)
{
    return settings ? settings->FindEntry(CTarrowString(name)) : nullptr;
}

void AddMissing(CVorlSettings* settings, const char* name, int type, int flag)
{
    if (Entry(settings, name)) return;
    CVorlSettingsEntry* entry = settings->AddEntry(CTarrowString(name));
    if (!entry) return;
    if (type == VORL_SETTING_BOOL) entry->SetBool(flag);
    else entry->SetString(CTarrowString());
}

void SetString(CVorlSettings* settings, const char* name, const CTarrowString& value)
{
    if (!settings) return;
    if (CVorlSettingsEntry* entry = settings->GetOrAddEntry(CTarrowString(name))) entry->SetString(value);
}

}

void CVorlRememberedLogin::AddDefaults(CVorlSettings* settings)
{
    // AddMissing needs a store: with null, Entry would report the name as missing and AddEntry
    // would be called on null.
    if (!settings) return;
    AddMissing(settings, kAutoLogin, VORL_SETTING_BOOL, 0);
    AddMissing(settings, kUsername, VORL_SETTING_STRING, 0);
    AddMissing(settings, kPassword, VORL_SETTING_STRING, 0);
    AddMissing(settings, kFirstRun, VORL_SETTING_BOOL, 1);
}

int CVorlRememberedLogin::IsAutoLogin(CVorlSettings* settings)
{
    return settings ? settings->GetBool(CTarrowString(kAutoLogin), 0) != 0 : 0;
}

void CVorlRememberedLogin::SetAutoLogin(CVorlSettings* settings, int on)
{
    if (!settings) return;
    if (CVorlSettingsEntry* entry = settings->GetOrAddEntry(CTarrowString(kAutoLogin))) entry->SetBool(on ? 1 : 0);
}

void CVorlRememberedLogin::Read(CVorlSettings* settings, CTarrowString& name, CTarrowString& digest)
{
    name = CTarrowString();
    digest = CTarrowString();
    if (!settings) return;
    const CTarrowString storedName = settings->GetString(CTarrowString(kUsername), CTarrowString());
    const CTarrowString stored = settings->GetString(CTarrowString(kPassword), CTarrowString());
    int wasClear = 0;
    CTarrowString secret;
    // Both outputs were emptied above, so a failed unseal returns no name either.
    if (seal.Unseal(stored, secret, &wasClear) != TARROW_OK) return;
    name = storedName;
    digest = secret;
    // The caller still gets this digest even if sealing fails below and the entry is emptied.
    if (!wasClear) return;
    CTarrowString sealed;
    // A digest that cannot be sealed is not left in the clear.
    if (seal.Seal(secret, sealed) != TARROW_OK) sealed = CTarrowString();
    SetString(settings, kPassword, sealed);
}

TarrowResult CVorlRememberedLogin::Write(CVorlSettings* settings, const CTarrowString& name,
                                         const CTarrowString& digest)
{
    CTarrowString sealed;
    const TarrowResult result = seal.Seal(digest, sealed);
    // The old name and digest go too, so a failed write leaves no earlier login behind.
    if (result != TARROW_OK) {
        Forget(settings);
        return result;
    }
    SetString(settings, kUsername, name);
    SetString(settings, kPassword, sealed);
    return TARROW_OK;
}

void CVorlRememberedLogin::Forget(CVorlSettings* settings)
{
    SetString(settings, kUsername, CTarrowString());
    SetString(settings, kPassword, CTarrowString());
}
