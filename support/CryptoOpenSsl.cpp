#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <climits>
#include <cstring>
#include <cstdlib>

#include "support/Crypto.h"
#include "support/Scrypt.h"

// The command line's and the window's primitives: OpenSSL's, which use the
// processor's vector units. The calls fail only on a broken library or no
// memory at all (scrypt's own memory is reported); a cipher that silently
// did nothing would write the clear text, so stop.

namespace farrowdeck::crypto {
namespace {

void require(int result)
{
    if (result != 1)
        std::abort();
}

struct CipherContext {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    CipherContext()
    {
        if (!context)
            std::abort();
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(context); }
};

int chunkLength(size_t length)
{
    return length > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(length);
}

// Feeds `length` bytes through the cipher in pieces an int can count.
void update(EVP_CIPHER_CTX* context, uint8_t* out, const uint8_t* in, size_t length)
{
    while (length > 0) {
        const int piece = chunkLength(length);
        int written = 0;
        require(EVP_CipherUpdate(context, out, &written, in, piece));
        in += piece;
        if (out)
            out += piece;
        length -= static_cast<size_t>(piece);
    }
}

void start(EVP_CIPHER_CTX* context, const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
           int encrypting)
{
    require(EVP_CipherInit_ex(context, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, encrypting));
    require(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_IVLEN, NonceLength, nullptr));
    require(EVP_CipherInit_ex(context, nullptr, nullptr, key, nonce, encrypting));
    if (aadLength > 0)
        update(context, nullptr, aad, aadLength);
}

}  // namespace

void seal(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength, const uint8_t* in,
          size_t length, uint8_t* out, uint8_t* tag)
{
    CipherContext cipher;
    start(cipher.context, key, nonce, aad, aadLength, 1);
    update(cipher.context, out, in, length);
    int written = 0;
    require(EVP_CipherFinal_ex(cipher.context, out + length, &written));
    require(EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_AEAD_GET_TAG, TagLength, tag));
}

// OpenSSL decrypts as it goes and checks the tag at the end. On a bad tag
// the clear text it wrote is taken back: in place, the keystream (block 1
// on, as the AEAD uses it) is applied once more, which restores the
// ciphertext; into another buffer, that buffer is cleared.
bool open(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength, const uint8_t* in,
          size_t length, uint8_t* out, const uint8_t* tag)
{
    CipherContext cipher;
    start(cipher.context, key, nonce, aad, aadLength, 0);
    update(cipher.context, out, in, length);
    require(EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_AEAD_SET_TAG, TagLength, const_cast<uint8_t*>(tag)));
    int written = 0;
    if (EVP_CipherFinal_ex(cipher.context, out + length, &written) == 1)
        return true;
    if (out != in) {
        wipeSecret(out, length);
        return false;
    }
    uint8_t counterAndNonce[16] = {1, 0, 0, 0};
    memcpy(counterAndNonce + 4, nonce, NonceLength);
    CipherContext stream;
    require(EVP_CipherInit_ex(stream.context, EVP_chacha20(), nullptr, key, counterAndNonce, 1));
    update(stream.context, out, out, length);
    return false;
}

// The memory count is the compact implementation's, so both refuse the
// same parameters.
size_t scryptMemory(uint64_t n, uint32_t r, uint32_t p)
{
    return farrowdeck::scrypt::workLength(n, r, p);
}

KdfResult scrypt(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength, uint64_t n,
                 uint32_t r, uint32_t p, uint8_t* out, size_t outLength)
{
    const size_t memory = scryptMemory(n, r, p);
    if (memory == 0)
        return KdfResult::BadParameters;
    // OpenSSL's own count of what it needs is a little different; allow
    // it room beyond ours.
    if (EVP_PBE_scrypt(reinterpret_cast<const char*>(password), passwordLength, salt, saltLength, n, r, p,
                       memory + 1024 * 1024, out, outLength) != 1)
        return KdfResult::OutOfMemory;
    return KdfResult::Ok;
}

void hkdf(const uint8_t* secret, size_t secretLength, const uint8_t* salt, size_t saltLength, const uint8_t* info,
          size_t infoLength, uint8_t* out, size_t outLength)
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    if (!context)
        std::abort();
    static const uint8_t NoSalt[32] = {};
    require(EVP_PKEY_derive_init(context));
    require(EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()));
    require(EVP_PKEY_CTX_set1_hkdf_salt(context, saltLength ? salt : NoSalt,
                                        saltLength ? static_cast<int>(saltLength) : 32));
    require(EVP_PKEY_CTX_set1_hkdf_key(context, secret, static_cast<int>(secretLength)));
    require(EVP_PKEY_CTX_add1_hkdf_info(context, info, static_cast<int>(infoLength)));
    size_t length = outLength;
    require(EVP_PKEY_derive(context, out, &length));
    EVP_PKEY_CTX_free(context);
}

bool equalInConstantTime(const uint8_t* a, const uint8_t* b, size_t length)
{
    return CRYPTO_memcmp(a, b, length) == 0;
}

}  // namespace farrowdeck::crypto
