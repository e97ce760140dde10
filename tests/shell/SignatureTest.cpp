// Release signatures of program files: what is accepted and what is not.
#include "platform/Signature.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace tarven {
namespace {

using signature::Release;
using signature::ReleaseCheck;
using test::TempFolder;
using test::writeAll;

// The version is padded with blanks, which must not count in the comparison: unpadded "1.01" with
// "B" has to be taken for this same release, not a newer one.
const Release kRunning{QStringLiteral("Tarven"), QStringLiteral("1.01      "), QStringLiteral("B")};
const Release kNext{QStringLiteral("Tarven"), QStringLiteral("1.02"), QStringLiteral("A")};

// Sets up a program file without a signature and two unrelated key pairs. A test calls signAs to
// put a signature file beside the program, may then alter either file, and asks check for the
// verdict.
class SignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys = signature::generateKeyPair();
        other = signature::generateKeyPair();
        file = folder.file(QStringLiteral("Tarven"));
        // The literal is split because "\x7f" followed directly by "E" would be read as one longer
        // hex escape. The length is 1 + 17 = 18 bytes, repeated to 18000.
        content = QByteArray(
                      "\x7f"
                      "ELF program bytes",
                      18)
                      .repeated(1000);
        ASSERT_TRUE(writeAll(file, content));
    }

    // Signs the bytes in `content`, not what is on disk, and keeps the result in `sig` for tests
    // that edit it. A failed ASSERT here leaves only this method; the calling test runs on.
    void signAs(const Release& release, const QByteArray& secretKey) {
        sig = signature::signRelease(content, release, secretKey);
        ASSERT_FALSE(sig.isEmpty());
        ASSERT_TRUE(writeAll(signature::signatureFileOf(file), sig));
    }
    // The verdict is always measured against kRunning, so a release has to be newer than 1.01 B to
    // be accepted.
    ReleaseCheck check(const QByteArray& publicKey) const {
        return signature::checkRelease(file, publicKey, kRunning);
    }

    TempFolder folder;
    signature::KeyPair keys, other;
    QString file;
    QByteArray content;
    QByteArray sig;
};

TEST_F(SignatureTest, SignedReleaseIsReadableTextAndGivesTheFilesBytes) {
    EXPECT_EQ(keys.publicKey.size(), signature::publicKeyBytes);
    EXPECT_EQ(keys.secretKey.size(), signature::secretKeyBytes);
    EXPECT_EQ(signature::signatureFileOf(file), file + ".sig");
    signAs(kNext, keys.secretKey);
    const QList<QByteArray> lines = sig.split('\n');
    // Five lines, each closed by a line feed; split adds an empty sixth part after the last one.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "TARVEN RELEASE SIGNATURE 1");
    EXPECT_EQ(lines[1], "PRODUCT: Tarven");
    EXPECT_EQ(lines[2], "VERSION: 1.02");
    EXPECT_EQ(lines[3], "SUBVER : A");
    EXPECT_TRUE(lines[4].startsWith("SIGNATURE: "));
    // The label with its blank takes 11 characters, the signature in text form 128.
    EXPECT_EQ(lines[4].size(), 11 + 128);

    // Starts with the opposite of the expected verdict, so that Accepted can only come from the
    // call.
    ReleaseCheck result = ReleaseCheck::NotSigned;
    Release signedAs;
    EXPECT_EQ(signature::readVerifiedRelease(file, keys.publicKey, kRunning, &result, &signedAs), content);
    EXPECT_EQ(result, ReleaseCheck::Accepted);
    EXPECT_EQ(signedAs.version, "1.02");
    EXPECT_EQ(signedAs.subVer, "A");
}

TEST_F(SignatureTest, AChangedFileOrReleaseOrAnotherKeyIsNotSigned) {
    signAs(kNext, keys.secretKey);
    EXPECT_EQ(check(other.publicKey), ReleaseCheck::NotSigned);
    // Empty, cut to 31 bytes or one byte too long: a key of the wrong size gives the ordinary
    // NotSigned, not an error.
    for (const QByteArray& key :
         {QByteArray(), keys.publicKey.left(31), keys.publicKey + "x", QByteArray(32, '\0')})
        EXPECT_EQ(check(key), ReleaseCheck::NotSigned) << key.size();

    QByteArray changed = content;
    // Flips a single bit; the size stays the same, so only the contents can give the change away.
    changed[5] = char(changed[5] ^ 1);
    ASSERT_TRUE(writeAll(file, changed));
    EXPECT_EQ(check(keys.publicKey), ReleaseCheck::NotSigned);
    ASSERT_TRUE(writeAll(file, content + "x"));  // appended to
    EXPECT_EQ(check(keys.publicKey), ReleaseCheck::NotSigned);
    // With the original bytes back the same signature is accepted again, which shows that the
    // refusals above came from the changed file alone.
    ASSERT_TRUE(writeAll(file, content));
    EXPECT_EQ(check(keys.publicKey), ReleaseCheck::Accepted);

    // The release named in the file edited after signing: the signature no longer fits.
    QByteArray edited = sig;
    edited.replace("VERSION: 1.02", "VERSION: 9.99");
    ASSERT_TRUE(writeAll(signature::signatureFileOf(file), edited));
    EXPECT_EQ(check(keys.publicKey), ReleaseCheck::NotSigned);
}

TEST_F(SignatureTest, MalformedSignatureFilesAndTheOldBareSignatureAreRefused) {
    EXPECT_EQ(check(keys.publicKey), ReleaseCheck::NotSigned);  // no signature file
    signAs(kNext, keys.secretKey);
    const QByteArray good = sig;
    // Valid in itself, as the verify below confirms, so its refusal as a signature file is due to
    // its form.
    const QByteArray bare = signature::sign(content, keys.secretKey);  // the file alone, no release
    ASSERT_EQ(bare.size(), signature::signatureBytes);
    ASSERT_TRUE(signature::verify(content, bare, keys.publicKey));
    QByteArray crlf = good;
    crlf.replace("\n", "\r\n");
    // The form is strict to the byte: a missing last line feed, an extra line, CRLF line ends or
    // one blank left out of a label is enough for a refusal.
    const QByteArray bad[] = {QByteArray(),
                              bare,
                              good.left(good.size() - 2),
                              good.chopped(1),
                              good + good,
                              good + "EXTRA: x\n",
                              crlf,
                              QByteArray(good).replace("SUBVER :", "SUBVER:"),
                              QByteArray(good).replace("SIGNATURE: ", "SIGNATURE: zz").left(good.size()),
                              good.repeated(100)};
    for (const QByteArray& b : bad) {
        ASSERT_TRUE(writeAll(signature::signatureFileOf(file), b));
        EXPECT_EQ(check(keys.publicKey), ReleaseCheck::NotSigned) << b.left(40).toStdString();
    }
    ASSERT_TRUE(writeAll(signature::signatureFileOf(file), good));
    // A good signature without its program gives NotSigned as well.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(check(keys.publicKey), ReleaseCheck::NotSigned);
}

TEST_F(SignatureTest, OnlyANewerReleaseOfThisProductIsAccepted) {
    struct Case {
        Release release;
        ReleaseCheck expected;
    };
    // Version and sub-version are compared as one text: "1.001Z" is older than "1.01B" because "0"
    // comes before "1" in the fourth place, whatever follows. The product must match in full, so
    // "TarvenX" is refused even at 9.99.
    const Case cases[] = {
        {{"Tarven", "1.01", "C"}, ReleaseCheck::Accepted},
        {{"Tarven", "1.1", "A"}, ReleaseCheck::Accepted},   // as text, "1.1A" follows "1.01B"
        {{"Tarven", "1.01", "B"}, ReleaseCheck::NotNewer},  // the running release itself
        {{"Tarven", "1.01", "A"}, ReleaseCheck::NotNewer},
        {{"Tarven", "1.00", "Z"}, ReleaseCheck::NotNewer},
        {{"Tarven", "1.001", "Z"}, ReleaseCheck::NotNewer},
        {{"Other", "9.99", "Z"}, ReleaseCheck::WrongProduct},
        {{"TarvenX", "9.99", "Z"}, ReleaseCheck::WrongProduct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.release.product + " " + c.release.version + c.release.subVer).toStdString());
        // Each release is properly signed, so the verdict depends on product and version only.
        signAs(c.release, keys.secretKey);
        ReleaseCheck result = ReleaseCheck::Accepted;
        const QByteArray bytes = signature::readVerifiedRelease(file, keys.publicKey, kRunning, &result);
        EXPECT_EQ(result, c.expected);
        // The bytes are handed out only with Accepted; for the other verdicts the caller gets
        // nothing to use.
        EXPECT_EQ(bytes.isEmpty(), c.expected != ReleaseCheck::Accepted);
    }
}

TEST(Signature, ReleaseValuesThatCannotStandInTheFileAreNotSigned) {
    const signature::KeyPair kp = signature::generateKeyPair();
    // Refused are empty values, a leading blank, 33 characters, a letter outside ASCII, and a line
    // feed, which would put a second VERSION line into the file. The refusal is an empty result,
    // so callers must test for it.
    for (const Release& r :
         {Release{"Tarven", "", "A"}, Release{"Tarven", "1.02", ""}, Release{"", "1.02", "A"},
          Release{"Tarven", "1.02\nVERSION: 9", "A"}, Release{"Tarven", " 1.02", "A"},
          Release{"Tarven", QString(33, '1'), "A"}, Release{"Tarven", "1.0\u00e9", "A"}})
        EXPECT_TRUE(signature::signRelease("x", r, kp.secretKey).isEmpty()) << r.version.toStdString();
    EXPECT_TRUE(signature::signRelease("x", kNext, kp.publicKey).isEmpty());  // not a secret key
    // Empty contents can be signed; the refusals above concern the release values and the key.
    EXPECT_FALSE(signature::signRelease(QByteArray(), kNext, kp.secretKey).isEmpty());
}

TEST(Signature, PlainSignaturesStillVerify) {
    const signature::KeyPair kp = signature::generateKeyPair();
    const QByteArray sig = signature::sign(QByteArray(), kp.secretKey);
    EXPECT_TRUE(signature::verify(QByteArray(), sig, kp.publicKey));
    EXPECT_FALSE(signature::verify(QByteArray("a"), sig, kp.publicKey));
    // One byte short of a signature that verified above: the answer is false, not an error.
    EXPECT_FALSE(signature::verify(QByteArray(), sig.left(63), kp.publicKey));
}

}  // namespace
}  // namespace tarven
