// Ed25519 signing and checking of the control file.
#include <gtest/gtest.h>

#include "maintenance/signature.h"

namespace {

const QByteArray Text = "[files]\ncount=0\n";

TEST(UpdateSignature, SignedTextVerifiesWithTheMatchingKeyOnly)
{
    const TKeyPair maker = signature::GenerateKeyPair();
    const TKeyPair other = signature::GenerateKeyPair();
    EXPECT_EQ(signature::DecodePublicKey(maker.PublicKey).size(), 32);
    EXPECT_EQ(signature::PublicKeyOf(maker.PrivatePem), maker.PublicKey);
    const QByteArray sig = signature::Sign(maker.PrivatePem, Text);
    EXPECT_EQ(sig.size(), 88);
    EXPECT_TRUE(signature::Verify(maker.PublicKey, Text, sig));
    EXPECT_TRUE(signature::Verify(maker.PublicKey, Text, "  " + sig + "\r\n"));
    EXPECT_FALSE(signature::Verify(other.PublicKey, Text, sig));
}

TEST(UpdateSignature, AnyChangeBreaksTheSignature)
{
    const TKeyPair maker = signature::GenerateKeyPair();
    const QByteArray sig = signature::Sign(maker.PrivatePem, Text);
    QByteArray changedText = Text;
    changedText[3] = 'X';
    EXPECT_FALSE(signature::Verify(maker.PublicKey, changedText, sig));
    EXPECT_FALSE(signature::Verify(maker.PublicKey, Text + "\n", sig));

    QByteArray raw = QByteArray::fromBase64(sig);
    raw[10] = static_cast<char>(raw[10] ^ 1);
    EXPECT_FALSE(signature::Verify(maker.PublicKey, Text, raw.toBase64()));
    for (const QByteArray& bad : {QByteArray(), QByteArray("not base64 !!"), sig.left(40), sig + sig})
        EXPECT_FALSE(signature::Verify(maker.PublicKey, Text, bad)) << bad.toStdString();
}

TEST(UpdateSignature, UnusableKeysAreErrors)
{
    const TKeyPair maker = signature::GenerateKeyPair();
    const QByteArray sig = signature::Sign(maker.PrivatePem, Text);
    for (const QByteArray& key : {QByteArray(), QByteArray("abc"), QByteArray(31, 'A').toBase64()}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_THROW(signature::Verify(key, Text, sig), ESignatureError);
    }
    EXPECT_THROW(signature::Sign("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", Text),
                 ESignatureError);
    EXPECT_THROW(signature::Sign(maker.PublicKey, Text), ESignatureError);
}

} // namespace
