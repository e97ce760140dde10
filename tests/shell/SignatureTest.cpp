// Detached signatures of program files: what verifies and what does not.
#include "platform/Signature.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace tarven {
namespace {

using test::TempFolder;
using test::writeAll;

class SignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys = signature::generateKeyPair();
        other = signature::generateKeyPair();
        file = folder.file(QStringLiteral("Tarven"));
        content = QByteArray("\x7f" "ELF program bytes", 18).repeated(1000);
        ASSERT_TRUE(writeAll(file, content));
    }

    void signWith(const QByteArray& secretKey) {
        ASSERT_TRUE(writeAll(signature::signatureFileOf(file), signature::sign(content, secretKey)));
    }

    TempFolder folder;
    signature::KeyPair keys, other;
    QString file;
    QByteArray content;
};

TEST_F(SignatureTest, KeysAndSignaturesHaveTheirSizes) {
    EXPECT_EQ(keys.publicKey.size(), signature::publicKeyBytes);
    EXPECT_EQ(keys.secretKey.size(), signature::secretKeyBytes);
    EXPECT_EQ(signature::sign(content, keys.secretKey).size(), signature::signatureBytes);
    EXPECT_TRUE(signature::sign(content, keys.publicKey).isEmpty());  // not a secret key
    EXPECT_EQ(signature::signatureFileOf(file), file + ".sig");
}

TEST_F(SignatureTest, SignedFileVerifiesAndGivesItsBytes) {
    signWith(keys.secretKey);
    bool ok = false;
    EXPECT_EQ(signature::readVerified(file, keys.publicKey, &ok), content);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(signature::verifyFile(file, keys.publicKey));
}

TEST_F(SignatureTest, TamperedFileFails) {
    signWith(keys.secretKey);
    QByteArray changed = content;
    changed[5] = char(changed[5] ^ 1);
    ASSERT_TRUE(writeAll(file, changed));
    bool ok = true;
    EXPECT_TRUE(signature::readVerified(file, keys.publicKey, &ok).isEmpty());
    EXPECT_FALSE(ok);
    ASSERT_TRUE(writeAll(file, content + "x"));  // appended to
    EXPECT_FALSE(signature::verifyFile(file, keys.publicKey));
}

TEST_F(SignatureTest, WrongKeyFails) {
    signWith(other.secretKey);
    EXPECT_FALSE(signature::verifyFile(file, keys.publicKey));
    EXPECT_TRUE(signature::verifyFile(file, other.publicKey));
}

TEST_F(SignatureTest, MissingEmptyOrMalformedKeyFails) {
    signWith(keys.secretKey);
    EXPECT_FALSE(signature::verifyFile(file, QByteArray()));
    EXPECT_FALSE(signature::verifyFile(file, keys.publicKey.left(31)));
    EXPECT_FALSE(signature::verifyFile(file, keys.publicKey + "x"));
    EXPECT_FALSE(signature::verifyFile(file, QByteArray(32, '\0')));
}

TEST_F(SignatureTest, MissingTruncatedOrPaddedSignatureFails) {
    EXPECT_FALSE(signature::verifyFile(file, keys.publicKey));  // no signature file
    const QByteArray sig = signature::sign(content, keys.secretKey);
    for (const QByteArray& bad : {QByteArray(), sig.left(63), sig.left(32), sig + '\n', sig + sig}) {
        ASSERT_TRUE(writeAll(signature::signatureFileOf(file), bad));
        EXPECT_FALSE(signature::verifyFile(file, keys.publicKey)) << bad.size();
    }
    EXPECT_FALSE(signature::verify(content, sig.left(63), keys.publicKey));
}

TEST_F(SignatureTest, MissingFileFails) {
    signWith(keys.secretKey);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(signature::verifyFile(file, keys.publicKey));
}

TEST(Signature, EmptyMessageSignsAndVerifies) {
    const signature::KeyPair kp = signature::generateKeyPair();
    const QByteArray sig = signature::sign(QByteArray(), kp.secretKey);
    EXPECT_TRUE(signature::verify(QByteArray(), sig, kp.publicKey));
    EXPECT_FALSE(signature::verify(QByteArray("a"), sig, kp.publicKey));
}

}  // namespace
}  // namespace tarven
