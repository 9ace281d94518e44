/*
 * Turns a short text into a printable sealed form and back. Seal and Unseal both get the key
 * through LoadKey, which keeps it in the object, and both derive the key stream and the tag from
 * it through Hmac. Sealing encrypts first and tags the cipher text; unsealing checks the tag
 * before it decrypts. The key file has to be set before a call that needs the key, and once a key
 * is loaded a new path has no effect.
 */
#include "client/VorlSecretSeal.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const char kPrefix[] = "vs1:";
const int kPrefixLength = 4;

// Each unit gives one byte, its low eight bits, so the path is taken to hold one file name byte
// per unit.
std::string PathBytes(const CTarrowString& path)
{
    std::string out;
    for (int i = 0; i < path.GetLength(); i++) out.push_back((char)(uint8_t)path[i]);
    return out;
}

// Uppercase digits give -1, so only the lowercase form that AppendHex writes is read back.
int HexValue(TarrowChar c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendHex(CTarrowString& out, const uint8_t* bytes, int count)
{
    static const char digits[] = "0123456789abcdef";
    std::vector<TarrowChar> units;
    for (int i = 0; i < count; i++) {
        units.push_back((TarrowChar)digits[bytes[i] >> 4]);
        units.push_back((TarrowChar)digits[bytes[i] & 15]);
    }
    units.push_back(0);
    out.Append(CTarrowString(units.data()));
}

// Appends to out; on failure the pairs decoded before the bad digit stay there, so callers go by
// the result. "7f" gives 7 * 16 + 15 = 127.
int ReadHex(const CTarrowString& text, int at, std::vector<uint8_t>& out)
{
    const int n = text.GetLength();
    if ((n - at) % 2) return 0;
    for (int i = at; i < n; i += 2) {
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return 0;
        out.push_back((uint8_t)(hi * 16 + lo));
    }
    return 1;
}

// The digest covers a followed directly by b, so callers need not join the two buffers.
void Hmac(const uint8_t* key, const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength, uint8_t out[32])
{
    GHmac* mac = g_hmac_new(G_CHECKSUM_SHA256, key, CVorlSecretSeal::KEY_SIZE);
    g_hmac_update(mac, a, aLength);
    if (bLength) g_hmac_update(mac, b, bLength);
    gsize length = 32;
    g_hmac_get_digest(mac, out, &length);
    g_hmac_unref(mac);
}

// XOR with blocks HMAC(key, "stream" | nonce | counter).
void ApplyStream(const uint8_t* key, const uint8_t* nonce, uint8_t* data, size_t length)
{
    // The leading "stream" keeps these inputs apart from those of Tag, which uses the same key.
    // Applying the stream twice with one nonce restores the data. For 40 bytes, counter 0 covers
    // 32 and counter 1 the last 8.
    uint8_t input[6 + CVorlSecretSeal::NONCE_SIZE + 4];
    memcpy(input, "stream", 6);
    memcpy(input + 6, nonce, CVorlSecretSeal::NONCE_SIZE);
    for (size_t done = 0, counter = 0; done < length; counter++) {
        for (int i = 0; i < 4; i++) input[6 + CVorlSecretSeal::NONCE_SIZE + i] = (uint8_t)(counter >> (8 * i));
        uint8_t block[32];
        Hmac(key, input, sizeof input, nullptr, 0, block);
        for (size_t i = 0; i < 32 && done < length; i++, done++) data[done] ^= block[i];
    }
}

void Tag(const uint8_t* key, const uint8_t* nonce, const uint8_t* cipher, size_t length, uint8_t out[32])
{
    std::vector<uint8_t> input(nonce, nonce + CVorlSecretSeal::NONCE_SIZE);
    input.insert(input.begin(), (const uint8_t*)"tag", (const uint8_t*)"tag" + 3);
    Hmac(key, input.data(), input.size(), cipher, length, out);
}

int SameBytes(const uint8_t* a, const uint8_t* b, int n)
{
    // Differences are gathered over all n bytes instead of stopping at the first, so the time
    // taken does not tell where a mismatch lies.
    uint8_t d = 0;
    for (int i = 0; i < n; i++) d |= (uint8_t)(a[i] ^ b[i]);
    return d == 0;
}

int FillRandom(uint8_t* out, size_t n)
{
    while (n > 0) {
        // May deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        out += got;
        n -= (size_t)got;
    }
    return 1;
}

}

CVorlSecretSeal::CVorlSecretSeal() : haveKey(0)
{
    memset(key, 0, sizeof key);
}

CVorlSecretSeal::~CVorlSecretSeal()
{
    memset(key, 0, sizeof key);
}

int CVorlSecretSeal::IsSealed(const CTarrowString& text)
{
    if (text.GetLength() < kPrefixLength) return 0;
    for (int i = 0; i < kPrefixLength; i++)
        if (text[i] != (TarrowChar)kPrefix[i]) return 0;
    return 1;
}

// No text passes both this test and IsSealed, since "v" is not a hexadecimal digit.
int CVorlSecretSeal::IsClearDigest(const CTarrowString& text)
{
    if (text.GetLength() != 32) return 0;
    for (int i = 0; i < 32; i++)
        if (HexValue(text[i]) < 0) return 0;
    return 1;
}

TarrowResult CVorlSecretSeal::LoadKey(int create)
{
    if (haveKey) return TARROW_OK;
    if (keyPath.GetLength() == 0) return TARROW_ERR_OPEN;
    const std::string path = PathBytes(keyPath);
    // Non-blocking: a FIFO at the path is refused below, not waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Only a missing file leads to a new key. Any other failure, such as a symbolic link refused
    // by O_NOFOLLOW, ends in an error and leaves what is there alone.
    if (fd < 0 && errno == ENOENT && create) {
        uint8_t fresh[KEY_SIZE];
        if (!FillRandom(fresh, sizeof fresh)) return TARROW_ERR_OPEN;
        const mode_t old = umask(077);
        // O_EXCL makes this fail when another process created the file since the first open, so
        // its key is not overwritten.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        umask(old);
        if (fd < 0) return TARROW_ERR_OPEN;
        const ssize_t written = write(fd, fresh, sizeof fresh);
        const int synced = fsync(fd) == 0;
        close(fd);
        if (written != (ssize_t)sizeof fresh || !synced) {
            // A partly written file would fail the size test at every later load and, by existing,
            // prevent a new key.
            unlink(path.c_str());
            return TARROW_ERR_OPEN;
        }
        memcpy(key, fresh, sizeof key);
        memset(fresh, 0, sizeof fresh);
        haveKey = 1;
        return TARROW_OK;
    }
    if (fd < 0) return TARROW_ERR_OPEN;
    struct stat st;
    TarrowResult result = TARROW_ERR_OPEN;
    // The checks use the open descriptor, so they describe the very file the key is read from.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == KEY_SIZE && read(fd, key, sizeof key) == (ssize_t)sizeof key) {
        haveKey = 1;
        result = TARROW_OK;
    }
    close(fd);
    return result;
}

TarrowResult CVorlSecretSeal::Seal(const CTarrowString& secret, CTarrowString& sealed)
{
    // Cleared first so that a failure leaves no old text; secret and sealed must therefore be
    // different strings.
    sealed = CTarrowString();
    if (secret.GetLength() == 0) return TARROW_OK;
    const TarrowResult loaded = LoadKey(1);
    if (loaded != TARROW_OK) return loaded;
    // A fresh nonce per call gives equal secrets different sealed texts and avoids reusing a key
    // stream.
    uint8_t nonce[NONCE_SIZE];
    if (!FillRandom(nonce, sizeof nonce)) return TARROW_ERR_OPEN;
    std::vector<uint8_t> data;
    for (int i = 0; i < secret.GetLength(); i++) {
        // Low byte first, as Unseal joins them: 0x0141 is stored as 41 01.
        data.push_back((uint8_t)secret[i]);
        data.push_back((uint8_t)(secret[i] >> 8));
    }
    ApplyStream(key, nonce, data.data(), data.size());
    uint8_t tag[TAG_SIZE];
    Tag(key, nonce, data.data(), data.size(), tag);
    CTarrowString out(kPrefix);
    AppendHex(out, nonce, NONCE_SIZE);
    AppendHex(out, data.data(), (int)data.size());
    AppendHex(out, tag, TAG_SIZE);
    sealed = out;
    return TARROW_OK;
}

TarrowResult CVorlSecretSeal::Unseal(const CTarrowString& stored, CTarrowString& secret, int* wasClear)
{
    if (wasClear) *wasClear = 0;
    secret = CTarrowString();
    if (stored.GetLength() == 0) return TARROW_OK;
    if (!IsSealed(stored)) {
        if (!IsClearDigest(stored)) return TARROW_ERR_FORMAT;
        secret = stored;
        if (wasClear) *wasClear = 1;
        return TARROW_OK;
    }
    std::vector<uint8_t> bytes;
    // The least is 16 + 32 + 2 = 50 bytes, one unit of text, and the cipher part must be even at
    // two bytes per unit.
    if (!ReadHex(stored, kPrefixLength, bytes) || bytes.size() < NONCE_SIZE + TAG_SIZE + 2 ||
        (bytes.size() - NONCE_SIZE - TAG_SIZE) % 2)
        return TARROW_ERR_FORMAT;
    // No key is created here, since a new one could not match the tag of existing text.
    const TarrowResult loaded = LoadKey(0);
    if (loaded != TARROW_OK) return loaded;
    const uint8_t* nonce = bytes.data();
    uint8_t* cipher = bytes.data() + NONCE_SIZE;
    const size_t length = bytes.size() - NONCE_SIZE - TAG_SIZE;
    uint8_t tag[TAG_SIZE];
    Tag(key, nonce, cipher, length, tag);
    if (!SameBytes(tag, cipher + length, TAG_SIZE)) return TARROW_ERR_FORMAT;
    ApplyStream(key, nonce, cipher, length);
    std::vector<TarrowChar> units;
    for (size_t i = 0; i < length; i += 2) units.push_back((TarrowChar)(cipher[i] | (cipher[i + 1] << 8)));
    units.push_back(0);
    secret = CTarrowString(units.data());
    return TARROW_OK;
}
