/*
 * Fetches files through OpenHttpSession over plain HTTP, redirects and HTTPS, and checks both what
 * arrives and which error refuses the rest. One nginx server is shared by the suite, while the
 * last test starts its own server for a response that ends early. Fetch folds each outcome into
 * one pair, so that a test compares a single number whether the open succeeded or failed.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/http_client.h"
#include "platform/stop_signal.h"
#include "support/nginx_server.h"
#include "support/tls_cut_server.h"

namespace {

class HttpTlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        // The suite owns this raw pointer until TearDownTestSuite deletes it. A failed start
        // leaves it null, and SetUp then fails each test before its body can use it.
        s_nginx = NginxServer::Start(&error).release();
        ASSERT_TRUE(s_nginx) << error;
        ASSERT_TRUE(s_nginx->WriteFile("a.bin", "payload of a"));
        ASSERT_TRUE(s_nginx->WriteFile("sub/b.txt", "payload of b"));
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_nginx); }

    // The status and body of a GET, or the open's error code as a negative status.
    std::pair<int, std::string> Fetch(const std::string& url, const std::string& caFile) {
        HttpSessionOptions options;
        options.extraCaFile = caFile;
        std::unique_ptr<HttpSession> session = OpenHttpSession(options, m_stop);
        // This value lies outside curl's own error codes, so a session that could not be opened is
        // not mistaken for a failed request.
        if (!session) return {-1000, ""};
        int error = 0;
        std::unique_ptr<HttpRequest> request = session->OpenUrl(url.c_str(), &error);
        // For example, CURLE_PEER_FAILED_VERIFICATION is 60 and comes back as -60, which cannot
        // collide with an HTTP status.
        if (!request) return {-error, ""};
        uint32_t status = 0;
        request->QueryStatusCode(&status);
        std::string body;
        char buffer[4096];
        uint32_t got = 0;
        // The cap bounds the loop at 1000 reads of up to 4096 bytes each, so a body that never
        // ends cannot hang the test.
        for (int i = 0; i < 1000 && request->Read(buffer, sizeof buffer, &got) && got > 0; ++i) {
            body.append(buffer, got);
        }
        return {static_cast<int>(status), body};
    }

    static NginxServer* s_nginx;
    StopSignal m_stop;
};

NginxServer* HttpTlsTest::s_nginx = nullptr;

TEST_F(HttpTlsTest, FetchesOverHttpHttpsAndRedirectsWithChecksOn) {
    const std::string ca = s_nginx->CaFile();
    struct {
        const char* name;
        std::string url;
        std::string caFile;
        int status;  // negative: the open fails with this error code
        std::string body;
    } cases[] = {
        {"http", s_nginx->HttpRoot() + "a.bin", "", 200, "payload of a"},
        {"http, subdirectory", s_nginx->HttpRoot() + "sub/b.txt", "", 200, "payload of b"},
        {"http, missing", s_nginx->HttpRoot() + "missing.bin", "", 404, ""},
        {"redirect", s_nginx->RedirectRoot() + "a.bin", "", 200, "payload of a"},
        {"https, test CA trusted", s_nginx->HttpsRoot() + "a.bin", ca, 200, "payload of a"},
        {"https, test CA unknown", s_nginx->HttpsRoot() + "a.bin", "",
         -CURLE_PEER_FAILED_VERIFICATION, ""},
        {"https, untrusted certificate", s_nginx->UntrustedHttpsRoot() + "a.bin", ca,
         -CURLE_PEER_FAILED_VERIFICATION, ""},
        // Leaving https for http would drop the protection the root asked for.
        {"https to http redirect", s_nginx->HttpsToHttpRedirectRoot() + "a.bin", ca,
         -CURLE_UNSUPPORTED_PROTOCOL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::pair<int, std::string> result = Fetch(c.url, c.caFile);
        EXPECT_EQ(result.first, c.status);
        // The 404 row's empty body is only a placeholder, as a server may send an error page with
        // that status.
        if (c.status == 200) {
            EXPECT_EQ(result.second, c.body);
        }
    }
}

// Anyone on the path can end a TLS connection without its close-notify; a
// head cut that way is no answer either.
TEST_F(HttpTlsTest, HeadCutWithoutCloseNotifyFailsTheOpen) {
    const std::string ca = s_nginx->CaFile();
    // Keeps the trailing slash: "/t/ca.pem" would give "/t/".
    const std::string dir = ca.substr(0, ca.rfind('/') + 1);
    std::unique_ptr<TlsCutServer> server =
        TlsCutServer::Start(dir + "server.pem", dir + "server.key",
                            {{"/cut", "HTTP/1.1 200 OK\r\nServer: x\r\n"},
                             {"/whole", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\npayload"}});
    ASSERT_TRUE(server);
    // The complete response comes first as a control: it shows that the handshake and the CA work,
    // so the failure below comes from the cut.
    std::pair<int, std::string> whole = Fetch(server->Url("/whole"), ca);
    EXPECT_EQ(whole.first, 200);
    EXPECT_EQ(whole.second, "payload");
    // The head for "/cut" stops before its blank line, so the 200 already received must not count
    // as a status.
    EXPECT_EQ(Fetch(server->Url("/cut"), ca).first, -CURLE_RECV_ERROR);
}

}  // namespace
