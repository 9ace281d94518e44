#ifndef TARROW_CLIENT_VORLSECRETSEAL_H
#define TARROW_CLIENT_VORLSECRETSEAL_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

/*
 * Seals a short secret (the remembered password digest) for the settings
 * store with a per-user key kept in its own file, which only the user can
 * read (created 0600 on first use, refused when anyone else could read or
 * write it or when it is not the user's).
 *
 * Sealed text: "vs1:" then hex of a 16-byte nonce, the secret's bytes XORed
 * with an HMAC-SHA256 key stream, and a 32-byte HMAC-SHA256 tag over nonce
 * and cipher text. A 32-digit lowercase hexadecimal digest in the clear (an
 * older store) is still read, and reported so that it is written sealed.
 */
class CVorlSecretSeal {
public:
    enum { KEY_SIZE = 32, NONCE_SIZE = 16, TAG_SIZE = 32 };

    CVorlSecretSeal();
    ~CVorlSecretSeal();

    void SetKeyFile(const CTarrowString& path) { keyPath = path; }
    const CTarrowString& GetKeyFile() const { return keyPath; }

    // 1 with the sealed text (an empty secret seals to empty); 10 when the key
    // file cannot be made or read safely (nothing is sealed then).
    TarrowResult Seal(const CTarrowString& secret, CTarrowString& sealed);
    // 1 with the secret; *wasClear is 1 for a clear digest of an old store.
    // 4 for text that is neither sealed nor a clear digest, or that fails its
    // tag (another key, or altered); 10 without a readable key.
    TarrowResult Unseal(const CTarrowString& stored, CTarrowString& secret, int* wasClear);

    static int IsSealed(const CTarrowString& text);
    static int IsClearDigest(const CTarrowString& text);

private:
    // Reads the key, or with create makes a new one when the file is missing.
    TarrowResult LoadKey(int create);

    CTarrowString keyPath;
    uint8_t key[KEY_SIZE];
    int32_t haveKey;
};

#endif
