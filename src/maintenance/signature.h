#pragma once
// Ed25519 signatures of the update control file (OpenSSL 3). The maker signs
// the exact bytes of update.inf with a private key kept off the update server;
// the program verifies them with the maker's public key before it trusts a
// single line of the control file.
//
// Forms: a public key is the 32 raw key bytes written in base64 (44
// characters); a signature is the 64 raw signature bytes in base64 (88
// characters), alone in update.inf.sig; a private key is a PKCS#8 PEM text.
#include <QByteArray>

#include "text/errors.h"

// A key or a signature that cannot be read or used; the message says which.
class ESignatureError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "ESignatureError"; }
};

struct TKeyPair {
    QByteArray PrivatePem;  // PKCS#8 PEM, unencrypted: keep it secret
    QByteArray PublicKey;   // base64 of the 32 raw bytes
};

namespace signature {

// A fresh Ed25519 key pair.
TKeyPair GenerateKeyPair();
// The base64 public key belonging to a PEM private key.
QByteArray PublicKeyOf(const QByteArray& privatePem);
// The base64 signature of data. Throws ESignatureError on a bad key.
QByteArray Sign(const QByteArray& privatePem, const QByteArray& data);
// True when signature (base64, surrounding blanks and line ends allowed) is a
// valid signature of data under publicKey (base64). Throws ESignatureError
// when the public key itself is unusable; a malformed signature is simply
// not valid.
bool Verify(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature);
// The 32 raw bytes of a base64 public key; throws ESignatureError.
QByteArray DecodePublicKey(const QByteArray& publicKey);

} // namespace signature
