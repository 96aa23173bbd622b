/*
 * Wraps OpenSSL's EVP calls for Ed25519 so that callers deal only in QByteArray text and
 * ESignatureError. Base64 or PEM text is decoded into a key object first, the operation runs on
 * that object, and the result is encoded again. Each call builds and frees its own OpenSSL
 * objects, so no state passes from one call to the next. Failure paths empty OpenSSL's error
 * queue, which belongs to the thread and would otherwise show stale entries to later users.
 */
#include "maintenance/signature.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace signature {
namespace {

constexpr int PublicKeySize = 32;
constexpr int SignatureSize = 64;

// unique_ptr calls these deleters only for non-null pointers, and on every way out, the throws
// included.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Decodes strict base64 (blanks and line ends around it ignored); empty on error.
QByteArray decodeBase64(const QByteArray& text)
{
    // Trimming comes first because the strict decoder would reject the line end that closes a text
    // file.
    const QByteArray trimmed = text.trimmed();
    auto result = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    // Malformed and empty input both come back empty, so callers must test the size; they compare
    // it with 32 or 64.
    if (!result)
        return {};
    return *result;
}

PkeyPtr readPrivateKey(const QByteArray& privatePem)
{
    // The BIO reads straight from privatePem without copying it, so the array has to outlive the
    // BIO.
    BioPtr bio(BIO_new_mem_buf(privatePem.constData(), static_cast<int>(privatePem.size())));
    if (!bio)
        throw ESignatureError("out of memory reading the private key");
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        throw ESignatureError("the private key is not an Ed25519 key in PEM form");
    return key;
}

QByteArray rawPublicKey(EVP_PKEY* key)
{
    QByteArray raw(PublicKeySize, '\0');
    // An in-out value: it goes in as the buffer's capacity, 32, and comes back as the number of
    // bytes written.
    size_t length = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1
        || length != PublicKeySize) {
        ERR_clear_error();
        throw ESignatureError("cannot read the public part of the key");
    }
    return raw;
}

} // namespace

TKeyPair GenerateKeyPair()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) {
        ERR_clear_error();
        throw ESignatureError("cannot generate an Ed25519 key");
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        ERR_clear_error();
        throw ESignatureError("cannot write the private key");
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, without a closing zero, so the bytes are copied
    // by length while bio still lives.
    const long length = BIO_get_mem_data(bio.get(), &data);
    TKeyPair pair;
    pair.PrivatePem = QByteArray(data, static_cast<qsizetype>(length));
    pair.PublicKey = rawPublicKey(key.get()).toBase64();
    return pair;
}

QByteArray PublicKeyOf(const QByteArray& privatePem)
{
    PkeyPtr key = readPrivateKey(privatePem);
    return rawPublicKey(key.get()).toBase64();
}

QByteArray DecodePublicKey(const QByteArray& publicKey)
{
    const QByteArray raw = decodeBase64(publicKey);
    if (raw.size() != PublicKeySize)
        throw ESignatureError("the public key is not a base64 Ed25519 key of 32 bytes");
    return raw;
}

QByteArray Sign(const QByteArray& privatePem, const QByteArray& data)
{
    PkeyPtr key = readPrivateKey(privatePem);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    QByteArray sig(SignatureSize, '\0');
    size_t length = static_cast<size_t>(sig.size());
    // No digest is named because Ed25519 does its own hashing; it also takes the whole message in
    // one call, without update steps.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &length,
                          reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<size_t>(data.size())) != 1
        || length != SignatureSize) {
        ERR_clear_error();
        throw ESignatureError("cannot sign with the private key");
    }
    return sig.toBase64();
}

bool Verify(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature)
{
    // The key is decoded before the signature, so a bad key throws even when the signature is
    // malformed too.
    const QByteArray raw = DecodePublicKey(publicKey);
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(raw.constData()),
                                            static_cast<size_t>(raw.size())));
    if (!key) {
        ERR_clear_error();
        throw ESignatureError("the public key is not a usable Ed25519 key");
    }
    const QByteArray sig = decodeBase64(signature);
    if (sig.size() != SignatureSize)
        return false;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        ERR_clear_error();
        throw ESignatureError("cannot start the signature check");
    }
    // The result is 1 for a match, 0 for a mismatch and possibly negative for an error, hence the
    // comparison with 1 below.
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                                    static_cast<size_t>(sig.size()),
                                    reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<size_t>(data.size()));
    ERR_clear_error();
    return ok == 1;
}

} // namespace signature
