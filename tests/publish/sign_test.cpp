// The publisher's keys and signatures: keygen's pair, sign into an update.ini
// or onto standard output, check --key, and openssl by the documented recipe.
// The Windows build makes and reads keys with CNG, the Linux one with OpenSSL;
// both meet keys openssl made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "download/instruction_check.h"
#include "download/instruction_signature.h"
#include "publish/low_s.h"
#include "publish/publish_run.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"
#include "util/pem.h"

namespace {

const std::string kSigning = UPGRADE_TEST_SIGNING_DIR;
const std::string kList = "a.txt,6,9f9f90dbe3e5ee1218c86b8839db1995";

class SignTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return m_scratch.Path() + "/" + name; }
    ScratchDir m_scratch{"sign-test-"};
};

// Under Wine the private key's access list is not shown here: Wine maps it onto
// Unix permissions only roughly (tests/publish/cng_keys_openssl.sh looks at them).
TEST_F(SignTest, KeygenMakesAPrivateKeyForItsOwnerAlone) {
    const PublishOutcome made = RunPublishTool({"keygen", Path("private.pem"), Path("public.pem")});
    ASSERT_EQ(made.code, 0) << made.err;
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(Path("private.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    EXPECT_EQ(ReadFile(Path("private.pem")).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(ReadFile(Path("public.pem")).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
}

// Either file there already: it stays as it was, and no half pair is left.
TEST_F(SignTest, KeygenNeverReplacesAFileNorLeavesHalfAPair) {
    for (const char* existing : {"private.pem", "public.pem"}) {
        SCOPED_TRACE(existing);
        ScratchDir dir("keygen-");
        const std::string privatePath = dir.Path() + "/private.pem";
        const std::string publicPath = dir.Path() + "/public.pem";
        ASSERT_TRUE(WriteFile(dir.Path() + "/" + existing, "kept"));
        const PublishOutcome made = RunPublishTool({"keygen", privatePath, publicPath});
        EXPECT_EQ(made.code, 2);
        EXPECT_NE(made.err.find(std::string("cannot create ") + dir.Path() + "/" + existing),
                  std::string::npos)
            << made.err;
        EXPECT_EQ(EntriesIn(dir.Path()), std::vector<std::string>{existing});
        EXPECT_EQ(ReadFile(dir.Path() + "/" + existing), "kept");
    }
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

// A keyed upgrader would take a signature over any of these lists and then
// fail every run, or refuse the list outright.
TEST_F(SignTest, SignRefusesAListTheUpgraderCouldNotVerify) {
    const std::string key = kSigning + "/key_a.pem";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.txt,6,", "'a.txt' has no MD5: an upgrader with keys refuses the list"},
        {"a.txt,6,ab",
         "'a.txt': the MD5 'ab' is not 32 hexadecimal digits: the upgrader would refuse every "
         "copy"},
        {kList + "|b.txt,1," + std::string(32, 'z'), "'b.txt': the MD5 'zzzzzzzz"},
        {"a.txt,6,9f9f90dbe3e5ee1218c86b8839db199 ", "'a.txt': the MD5 '9f9f"},
        {"a.txt,0," + kList.substr(8), "the upgrader refuses the list value"},
    };
    for (const auto& [list, err] : cases) {
        SCOPED_TRACE(list);
        const PublishOutcome sign =
            RunPublishTool({"sign", "--key", key, "--list", list, "--load", "x"});
        EXPECT_EQ(sign.code, 1);
        EXPECT_EQ(sign.out, "");
        EXPECT_EQ(sign.err.rfind("upgrade-publish: sign: " + err, 0), 0u) << sign.err;
    }
    // Either case of the digits is one the upgrader matches.
    const std::string upper = "a.txt,6,9F9F90DBE3E5EE1218C86B8839DB1995";
    EXPECT_EQ(RunPublishTool({"sign", "--key", key, "--list", upper, "--load", "x"}).code, 0);
}

TEST_F(SignTest, SignRefusesKeysItCannotUse) {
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

// check --key says which of the upgrader's reasons it is, not a choice of two.
TEST_F(SignTest, CheckKeySaysWhyTheUpgraderWouldRefuse) {
    ASSERT_TRUE(WriteFile(Path("no-key.pem"), "no key here\n"));
    const std::string keyA = kSigning + "/key_a.pub.pem";
    const std::string keyB = kSigning + "/key_b.pub.pem";
    const PublishOutcome made = RunPublishTool(
        {"sign", "--key", kSigning + "/key_a.pem", "--list", kList, "--load", "go.sh"});
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string good = made.out.substr(0, 128);
    struct Row {
        const char* name;
        std::string list;
        std::string sign;  // "" for none
        std::string key;
        int code;
        std::string err;  // after "upgrade-publish: "
    };
    const std::string ini = Path("update.ini");
    const std::vector<Row> rows = {
        {"signed by another key", kList, good, keyB, 1,
         ini + ": the signature does not verify with any key in " + keyB},
        {"an entry without an MD5", "a.txt,6,", good, keyA, 1,
         ini + ": 'a.txt' has no MD5: an upgrader with keys refuses the list"},
        {"no sign", kList, "", keyA, 1, ini + ": no sign value the upgrader can read"},
        {"upper case", kList, "A" + good.substr(1), keyA, 1,
         ini + ": the sign value is not 128 lowercase hexadecimal digits"},
        {"a key file without a key", kList, good, Path("no-key.pem"), 2,
         Path("no-key.pem") + ": holds no public key in PEM that the upgrader can read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteFile(ini, "[UPDATE]\r\nroot=http://127.0.0.1:1\r\nlist=" + row.list +
                                       "\r\nload=go.sh\r\n" +
                                       (row.sign.empty() ? "" : "sign=" + row.sign + "\r\n")));
        const PublishOutcome check = RunPublishTool({"check", "--key", row.key, ini});
        EXPECT_EQ(check.code, row.code);
        EXPECT_EQ(check.out, "");
        EXPECT_EQ(check.err, "upgrade-publish: " + row.err + "\n");
    }
}

// The tool writes the spelling with the lower s; the upgrader takes the other too.
TEST_F(SignTest, SignWritesTheLowSAndTheUpgraderTakesBoth) {
    const std::string keys = ReadFile(kSigning + "/key_a.pub.pem");
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const PublishOutcome sign = RunPublishTool(
            {"sign", "--key", kSigning + "/key_a.pem", "--list", kList, "--load", "go.sh"});
        ASSERT_EQ(sign.code, 0) << sign.err;
        InstructionSignature signature;
        ASSERT_TRUE(ParseSignText(sign.out.substr(0, 128).c_str(), &signature));
        EXPECT_TRUE(HasLowS(signature));
        FlipS(&signature);
        EXPECT_FALSE(HasLowS(signature));
        EXPECT_TRUE(
            InstructionsTrusted(keys.c_str(), kList.c_str(), "go.sh", SignText(signature).c_str()));
    }
}

// s and n - s at the ends of the range, n being P-256's order.
TEST(LowS, FlipsSWithinTheOrder) {
    const std::string r(64, '0');
    const std::string n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
    const std::string half = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8";
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {std::string(63, '0') + "1", n.substr(0, 63) + "0"},
        {half, "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9"},
    };
    for (const auto& [low, high] : pairs) {
        SCOPED_TRACE(low);
        InstructionSignature signature;
        ASSERT_TRUE(ParseSignText((r + low).c_str(), &signature));
        EXPECT_TRUE(HasLowS(signature));
        FlipS(&signature);
        EXPECT_EQ(SignText(signature), r + high);
        EXPECT_FALSE(HasLowS(signature));
        NormaliseS(&signature);
        EXPECT_EQ(SignText(signature), r + low);
    }
}

// The value of `key` in [UPDATE] as the upgrader reads it; "" when it finds none.
std::string UpgraderValue(const std::string& ini, const char* key) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(ini.c_str(), "rb"),
                                                         std::fclose);
    char keyBuffer[kIniLineSize] = {};
    std::snprintf(keyBuffer, sizeof keyBuffer, "%s", key);
    char value[kIniLineSize] = {};
    if (!file ||
        IniGetValue(file.get(), kIniSection, keyBuffer, value, sizeof value) != INI_FOUND) {
        return "";
    }
    return value;
}

struct SectionCase {
    const char* name;
    std::string ini;
    std::string signedIni;  // "{sign}" stands for the value
};

// sign finds [UPDATE] and its entries as the upgrader's reader does, and the
// upgrader then reads a value that verifies.
TEST_F(SignTest, SignWritesWhereTheUpgraderReads) {
    const std::string body = "root=http://127.0.0.1:1\r\nlist=" + kList + "\r\nload=go.sh\r\n";
    const std::vector<SectionCase> cases = {
        {"a comment after the header", "[UPDATE] # release 2.1\r\n" + body,
         "[UPDATE] # release 2.1\r\nsign={sign}\r\n" + body},
        {"a later header without a comment",
         "[UPDATE] # release 2.1\r\n" + body + "[UPDATE]\r\nlist=x\r\n",
         "[UPDATE] # release 2.1\r\nsign={sign}\r\n" + body + "[UPDATE]\r\nlist=x\r\n"},
        {"earlier sign lines of the section, as the reader takes them",
         "# sign=a\r\n[UPDATE]\r\n sign=old # x\r\n" + body +
             "sign =kept\r\n[OTHER\r\nsign=kept\r\n",
         "# sign=a\r\n[UPDATE]\r\nsign={sign}\r\n" + body +
             "sign =kept\r\n[OTHER\r\nsign=kept\r\n"},
        {"LF line ends and a header on the first line", "[UPDATE]\nlist=" + kList + "\nload=go.sh",
         "[UPDATE]\nsign={sign}\r\nlist=" + kList + "\nload=go.sh"},
    };
    const std::string publicKey = ReadFile(kSigning + "/key_a.pub.pem");
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = Path("update.ini");
        ASSERT_TRUE(WriteFile(ini, c.ini));
        const PublishOutcome sign = RunPublishTool({"sign", "--key", kSigning + "/key_a.pem", ini});
        ASSERT_EQ(sign.code, 0) << sign.err;
        const std::string value = UpgraderValue(ini, "sign");
        ASSERT_EQ(value.size(), 128u);
        std::string expected = c.signedIni;
        expected.replace(expected.find("{sign}"), 6, value);
        EXPECT_EQ(ReadFile(ini), expected);
        EXPECT_TRUE(InstructionsTrusted(publicKey.c_str(), UpgraderValue(ini, "list").c_str(),
                                        UpgraderValue(ini, "load").c_str(), value.c_str()));
    }
}

// Keys openssl made by docs/publishing.md's recipe, and the same key with the
// curve named again inside it, as older openssl and other tools write it.
TEST_F(SignTest, KeysOpensslMadeSignForTheirPublicKey) {
    for (const char* key : {"key_a.pem", "key_a_with_curve.pem"}) {
        SCOPED_TRACE(key);
        const PublishOutcome sign = RunPublishTool(
            {"sign", "--key", kSigning + "/" + key, "--list", kList, "--load", "go.sh"});
        ASSERT_EQ(sign.code, 0) << sign.err;
        const std::string value = sign.out.substr(0, 128);
        const std::string keyA = ReadFile(kSigning + "/key_a.pub.pem");
        EXPECT_TRUE(InstructionsTrusted(keyA.c_str(), kList.c_str(), "go.sh", value.c_str()));
    }
}

struct BadKeyCase {
    const char* name;
    std::string pem;
    const char* error;  // the Windows build's; the Linux one says what OpenSSL can tell
};

std::string KeyADer() {
    std::vector<std::vector<uint8_t>> blocks;
    EXPECT_TRUE(DecodePemBlocks(ReadFile(kSigning + "/key_a.pem").c_str(), "PRIVATE KEY", &blocks));
    return blocks.empty() ? "" : std::string(blocks[0].begin(), blocks[0].end());
}

std::string PrivatePem(const std::string& der) {
    return EncodePem("PRIVATE KEY", std::vector<uint8_t>(der.begin(), der.end()));
}

// Every row fails with a reason and writes nothing, not even into the update.ini.
TEST_F(SignTest, SignRefusesAPrivateKeyItCannotReadAndSaysWhy) {
    const std::string der = KeyADer();
    ASSERT_EQ(der.size(), 138u);
    const std::string malformed = "is not a well-formed unencrypted PKCS#8 private key";
    const std::vector<BadKeyCase> cases = {
        {"a public key", ReadFile(kSigning + "/key_a.pub.pem"), "is a public key"},
        {"a key on another curve", ReadFile(kSigning + "/key_p384.pem"),
         "is not a key on the curve P-256"},
        {"a key of another kind", ReadFile(kSigning + "/key_ed25519.pem"), "is not an EC key"},
        {"cut short by one byte", PrivatePem(der.substr(0, der.size() - 1)), malformed.c_str()},
        {"a byte inside it after the last field",
         PrivatePem(der.substr(0, 2) + '\x88' + der.substr(3) + '\0'), malformed.c_str()},
        {"no PEM at all", "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n",
         "not a P-256 private key in PEM"},
#ifdef _WIN32
        // OpenSSL passes over bytes after the key, asks for the passphrase,
        // and finds the point itself.
        {"a byte after the key", PrivatePem(der + '\0'), malformed.c_str()},
        {"an encrypted key", ReadFile(kSigning + "/key_a_encrypted.pem"), "is encrypted"},
        {"no public point", ReadFile(kSigning + "/key_a_no_public.pem"), "holds no public key"},
#endif
    };
    const std::string ini = Path("update.ini");
    const std::string iniText =
        "[UPDATE]\r\nroot=http://127.0.0.1:1\r\nlist=" + kList + "\r\nload=go.sh\r\n";
    ASSERT_TRUE(WriteFile(ini, iniText));
    for (const BadKeyCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.pem.empty());
        ASSERT_TRUE(WriteFile(Path("bad.pem"), row.pem));
        const PublishOutcome sign =
            RunPublishTool({"sign", "--key", Path("bad.pem"), "--list", kList, "--load", "go.sh"});
        EXPECT_EQ(sign.code, 2);
        EXPECT_EQ(sign.out, "");
        EXPECT_NE(sign.err.find(Path("bad.pem") + ": "), std::string::npos) << sign.err;
#ifdef _WIN32
        EXPECT_NE(sign.err.find(row.error), std::string::npos) << sign.err;
#else
        EXPECT_NE(sign.err.find("not a P-256 private key in PEM"), std::string::npos) << sign.err;
#endif
        EXPECT_EQ(RunPublishTool({"sign", "--key", Path("bad.pem"), ini}).code, 2);
        EXPECT_EQ(ReadFile(ini), iniText);
    }
}

#ifndef _WIN32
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
#endif

}  // namespace
