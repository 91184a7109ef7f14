// The publisher's keys and signatures: keygen's pair, sign into an update.ini
// or onto standard output, check --key, and openssl by the documented recipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "download/instruction_check.h"
#include "publish/publish_run.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

const std::string kSigning = UPGRADE_TEST_SIGNING_DIR;
const std::string kList = "a.txt,6,9f9f90dbe3e5ee1218c86b8839db1995";

class SignTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return m_scratch.Path() + "/" + name; }
    ScratchDir m_scratch{"sign-test-"};
};

TEST_F(SignTest, KeygenMakesAPrivateKeyForItsOwnerAloneAndNeverReplacesOne) {
    const PublishOutcome made = RunPublishTool({"keygen", Path("private.pem"), Path("public.pem")});
    ASSERT_EQ(made.code, 0) << made.err;
    struct stat info {};
    ASSERT_EQ(stat(Path("private.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile(Path("private.pem")).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_NE(ReadFile(Path("public.pem")).find("-----BEGIN PUBLIC KEY-----"), std::string::npos);

    const std::string before = ReadFile(Path("private.pem"));
    EXPECT_EQ(RunPublishTool({"keygen", Path("private.pem"), Path("other.pem")}).code, 2);
    EXPECT_EQ(ReadFile(Path("private.pem")), before);
}

TEST_F(SignTest, APrintedSignatureVerifiesWithItsKeyOnly) {
    ASSERT_EQ(RunPublishTool({"keygen", Path("private.pem"), Path("public.pem")}).code, 0);
    const PublishOutcome sign =
        RunPublishTool({"sign", "--key", Path("private.pem"), "--list", kList, "--load", "go.sh"});
    ASSERT_EQ(sign.code, 0) << sign.err;
    ASSERT_EQ(sign.out.size(), 129u);
    const std::string value = sign.out.substr(0, 128);
    const std::string keys = ReadFile(Path("public.pem"));
    EXPECT_TRUE(InstructionsTrusted(keys.c_str(), kList.c_str(), "go.sh", value.c_str()));
    EXPECT_FALSE(InstructionsTrusted(keys.c_str(), kList.c_str(), "go2.sh", value.c_str()));
    const std::string others = ReadFile(kSigning + "/trusted.pem");
    EXPECT_FALSE(InstructionsTrusted(others.c_str(), kList.c_str(), "go.sh", value.c_str()));
}

TEST_F(SignTest, SignRefusesAListWithoutDigestsAndKeysItCannotUse) {
    const std::string key = kSigning + "/key_a.pem";
    EXPECT_EQ(RunPublishTool({"sign", "--key", key, "--list", "a.txt,6,", "--load", "x"}).code, 1);
    EXPECT_EQ(RunPublishTool(
                  {"sign", "--key", kSigning + "/key_a.pub.pem", "--list", kList, "--load", "x"})
                  .code,
              2);
    EXPECT_EQ(RunPublishTool({"sign", "--list", kList, "--load", "x"}).code, 2);
}

// Any earlier sign= of the section goes; the new one follows the header.
TEST_F(SignTest, SignWritesOneSignValueThatCheckVerifies) {
    const std::string ini = Path("update.ini");
    ASSERT_TRUE(
        WriteFile(ini, "[UPDATE]\r\nroot=http://127.0.0.1:1\r\nlist=" + kList +
                           "\r\nsign=old\r\nload=go.sh\r\ntitle=t\r\n[OTHER]\r\nsign=x\r\n"));
    const PublishOutcome sign = RunPublishTool({"sign", "--key", kSigning + "/key_a.pem", ini});
    ASSERT_EQ(sign.code, 0) << sign.err;
    const std::string text = ReadFile(ini);
    ASSERT_EQ(text.rfind("[UPDATE]\r\nsign=", 0), 0u) << text;
    const std::string value = text.substr(15, 128);
    EXPECT_EQ(text, "[UPDATE]\r\nsign=" + value + "\r\nroot=http://127.0.0.1:1\r\nlist=" + kList +
                        "\r\nload=go.sh\r\ntitle=t\r\n[OTHER]\r\nsign=x\r\n");

    // The mirror refuses connections, so check fails; the signature passed before that.
    const PublishOutcome good = RunPublishTool({"check", "--key", kSigning + "/trusted.pem", ini});
    EXPECT_EQ(good.err.find("signature"), std::string::npos) << good.err;
    const PublishOutcome bad = RunPublishTool({"check", "--key", kSigning + "/key_b.pub.pem", ini});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("the signature does not verify"), std::string::npos) << bad.err;
}

// docs/publishing.md's recipe, with a key keygen made.
TEST_F(SignTest, OpensslByTheDocumentedRecipeMakesASignatureTheUpgraderTakes) {
    ASSERT_EQ(RunPublishTool({"keygen", Path("private.pem"), Path("public.pem")}).code, 0);
    const std::string script =
        "cd '" + m_scratch.Path() + "' && printf 'upgrade-instructions-v1\\n%s\\n%s' '" + kList +
        "' go.sh > message.bin && openssl dgst -sha256 -sign private.pem -out sig.der message.bin "
        "&& openssl asn1parse -inform DER -in sig.der | awk -F: '/INTEGER/ { v = $NF; sub(/^0+/, "
        "\"\", v); printf \"%64s\", tolower(v) }' | tr ' ' 0 > sign.txt";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const std::string keys = ReadFile(Path("public.pem"));
    EXPECT_TRUE(InstructionsTrusted(keys.c_str(), kList.c_str(), "go.sh",
                                    ReadFile(Path("sign.txt")).c_str()));
}

}  // namespace
