// The call that reads a WinInet body into its ring, against the fault server:
// once its request's handle is closed it reads nothing more, since the closed
// handle's value may already name another request.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/stop_signal.h"
#include "platform/win32/call_runner.h"
#include "platform/win32/internet_handle.h"
#include "platform/win32/read_ring.h"
#include "platform/win32/ring_fill.h"
#include "support/event_limit.h"
#include "support/fault_server.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<InternetHandle> OpenSession() {
    return std::make_unique<InternetHandle>(
        InternetOpenW(L"upgrade-test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
}

std::shared_ptr<InternetHandle> OpenUrl(const InternetHandle& session, const std::string& url) {
    const std::wstring wide(url.begin(), url.end());
    return std::make_shared<InternetHandle>(
        InternetOpenUrlW(session.Get(), wide.c_str(), nullptr, 0,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
}

// Polls `done` for at most kEventLimit.
template <typename Done>
bool WaitUntil(Done done) {
    const auto giveUpAt = Clock::now() + kEventLimit;
    while (!done()) {
        if (Clock::now() > giveUpAt) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadAll(HINTERNET request) {
    std::string body;
    char buffer[256];
    DWORD got = 0;
    for (int i = 0; i < 1000 && InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0;
         ++i) {
        body.append(buffer, got);
    }
    return body;
}

TEST(RingFillTest, ACallWhoseHandleWasClosedReadsNoOtherRequestsBody) {
    std::unique_ptr<FaultServer> server = FaultServer::Start();
    ASSERT_TRUE(server);
    server->Script("/a", FaultReply::Normal(std::string(64, 'a')));
    server->Script("/b", FaultReply::Normal(std::string(64, 'b')));
    std::unique_ptr<InternetHandle> sessionA = OpenSession();
    std::shared_ptr<InternetHandle> a = OpenUrl(*sessionA, server->Url("/a"));
    ASSERT_TRUE(a->Get());
    auto ring = std::make_shared<ReadRing>(16);
    StopSignal stop;
    CallRunner runner;
    ASSERT_TRUE(runner.Start([a, ring] { FillRing(a, *ring); }, stop));
    // A full ring holds the call between two reads.
    ASSERT_TRUE(WaitUntil([&] { return ring->Staged() == 16; }));
    // The attempt ends as the engine ends one; the next one, as Wine hands
    // out the lowest free values, gets the same ones.
    const HINTERNET closedValue = a->Get();
    a->Close();
    sessionA->Close();
    std::unique_ptr<InternetHandle> sessionB = OpenSession();
    std::shared_ptr<InternetHandle> b = OpenUrl(*sessionB, server->Url("/b"));
    ASSERT_TRUE(b->Get());
    if (b->Get() != closedValue) std::printf("the closed handle's value was not handed on\n");
    char taken[16];
    EXPECT_EQ(ring->Take(taken, sizeof taken), 16u);
    EXPECT_EQ(std::string(taken, sizeof taken), std::string(16, 'a'));
    // With room again the call goes on, and must end at once, having read nothing.
    EXPECT_TRUE(WaitUntil([&] { return ring->Failed() || ring->Ended() || ring->Staged() > 0; }));
    ring->Abandon();
    EXPECT_EQ(runner.Wait(stop, 10000, 0, nullptr), CallRunner::Outcome::kDone);
    EXPECT_TRUE(ring->Failed());
    EXPECT_EQ(ring->Staged(), 0u);
    EXPECT_EQ(ReadAll(b->Get()), std::string(64, 'b'));
}

}  // namespace
