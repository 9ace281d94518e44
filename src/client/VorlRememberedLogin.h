#ifndef TARROW_CLIENT_VORLREMEMBEREDLOGIN_H
#define TARROW_CLIENT_VORLREMEMBEREDLOGIN_H

#include "client/VorlSecretSeal.h"
#include "core/TarrowString.h"

class CVorlSettings;

/*
 * The remembered login in the settings store: "__Vorl_AutoLogin" (bool),
 * "__Vorl_Username" (string), "__Vorl_Password" (the digest, sealed) and
 * "__Vorl_FirstRun" (bool). The store is not saved here.
 */
class CVorlRememberedLogin {
public:
    // The key file beside the store: "login.key" in the user-data folder.
    void SetKeyFile(const CTarrowString& path) { seal.SetKeyFile(path); }

    // Adds the missing entries: auto-login false, empty name and password,
    // first run true.
    static void AddDefaults(CVorlSettings* settings);
    static int IsAutoLogin(CVorlSettings* settings);
    static void SetAutoLogin(CVorlSettings* settings, int on);

    // The remembered name and digest (empty when none, or when the stored
    // password cannot be unsealed). A clear digest of an old store is
    // accepted and sealed in the entry at once, so the next save writes it
    // sealed.
    void Read(CVorlSettings* settings, CTarrowString& name, CTarrowString& digest);
    // Stores the name and the sealed digest; when the digest cannot be
    // sealed, neither is kept (never in the clear). 1, or the seal's result.
    TarrowResult Write(CVorlSettings* settings, const CTarrowString& name, const CTarrowString& digest);
    // Both entries empty.
    static void Forget(CVorlSettings* settings);

private:
    CVorlSecretSeal seal;
};

#endif
