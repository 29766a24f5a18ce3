#pragma once

// What the link layer relies on from every CCommPort, as one suite. A test
// file instantiates it for the ports its binary can run:
//
//   INSTANTIATE_TEST_SUITE_P(Ports, PortContract, ::testing::Values(
//       PortRigParam{"InProcess", [] { return std::make_unique<InProcessRig>(); }}),
//       PortRigName);
//
// Include this header in one file of a test binary only.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_session.h"
#include "platform/clock.h"
#include "support/core/recording_shell.h"

namespace velk::test {

// A port under test in a link session, and what both need to live.
class PortRig {
  public:
    // clock may be a member of the derived rig: it is only kept, not used, here.
    explicit PortRig(platform::Clock& clock) : link(shell, clock) {}
    virtual ~PortRig() = default;

    CCommPort& Port() { return *link.port.GetCurrentPort(); }
    // Lets time pass for replies in flight (real or fake).
    virtual void Pause() = 0;
    // Requests the peer has seen; -1 when the rig cannot tell.
    virtual int PeerRequests() const { return -1; }
    // Why the rig has no peer to talk to (a simulator that did not start);
    // empty when it has one.
    virtual std::string Unavailable() const { return {}; }
    // Why this machine cannot run the rig at all (a server program that is
    // not installed): the tests are skipped with it. Empty when it can.
    virtual std::string Skipped() const { return {}; }
    // Takes the peer away (the server ends, the cable is pulled); false when
    // the rig cannot.
    virtual bool CutPeer() { return false; }

    RecordingShell shell;
    LinkSession link;

  protected:
    // Derived rigs call this in their destructor: the port goes before what
    // it uses (the clock, the peer).
    void DropPort() { link.port.SetCurrentPort(nullptr); }
};

struct PortRigParam {
    const char* name;
    std::function<std::unique_ptr<PortRig>()> make;
};

inline void PrintTo(const PortRigParam& p, std::ostream* os) {
    *os << p.name;
}

inline std::string PortRigName(const ::testing::TestParamInfo<PortRigParam>& info) {
    return info.param.name;
}

class PortContract : public ::testing::TestWithParam<PortRigParam> {
  protected:
    void SetUp() override {
        rig = GetParam().make();
        if (const std::string why = rig->Skipped(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(rig->Unavailable(), "");
    }
    CCommPort& port() { return rig->Port(); }

    static std::string Framed(const std::string& chars) {
        unsigned sum = 0;
        for (unsigned char c : chars)
            sum += c;
        char cs[3];
        std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
        return "\x02" + chars + cs + "\x03";
    }
    int32_t Send(const std::string& bytes) {
        return port().SendData(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int32_t>(bytes.size()), 0);
    }
    // Sends chars framed as a request and collects the reply up to its EOT in
    // reads of at most capacity bytes.
    std::string RoundTrip(const std::string& chars, int32_t capacity = 256) {
        const std::string req = Framed(chars);
        EXPECT_EQ(Send(req), static_cast<int32_t>(req.size()));
        std::string reply;
        std::vector<uint8_t> buf(static_cast<size_t>(capacity));
        int32_t err = 0;
        for (int i = 0; i < 3000 && (reply.empty() || reply.back() != '\x04'); ++i) {
            const int32_t n = port().ReadData(buf.data(), capacity, &err, 0);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, capacity);
            if (n > 0)
                reply.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
            else
                rig->Pause();
        }
        return reply;
    }

    std::unique_ptr<PortRig> rig;
};

TEST_P(PortContract, EveryOpenThroughTheSessionSetsTheBlockSize) {
    rig->link.linkBlockSize = 9;
    EXPECT_EQ(rig->link.OpenPort(), 1);
    EXPECT_EQ(rig->link.linkBlockSize, 60);
    rig->link.linkBlockSize = 7;
    EXPECT_EQ(rig->link.OpenPort(), 1);  // already open
    EXPECT_EQ(rig->link.linkBlockSize, 60);
}

TEST_P(PortContract, AClosedPortMovesNothing) {
    uint8_t buf[16];
    int32_t err = 0;
    EXPECT_EQ(Send(Framed("j")), 0);
    EXPECT_EQ(port().ReadData(buf, 16, &err, 0), 0);
    EXPECT_EQ(port().ClosePort(), 1);
    EXPECT_EQ(port().ClosePort(), 1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(port().ClosePort(), 1);
    EXPECT_EQ(Send(Framed("j")), 0);
    if (rig->PeerRequests() >= 0) {
        EXPECT_EQ(rig->PeerRequests(), 0);
    }
}

TEST_P(PortContract, ReadingAnEmptyQueueReturnsAtOnce) {
    ASSERT_EQ(port().OpenPort(), 1);
    uint8_t buf[256];
    int32_t err = 3;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(port().ReadData(buf, 256, &err, 0), 0);
    // 100 empty polls: generous bound, a blocking read would take seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(err, 3);  // left as the caller set it
    EXPECT_EQ(port().SendData(nullptr, 5, 0), 0);
}

TEST_P(PortContract, ARequestGetsItsReplyInReadsOfAtMostTheCapacity) {
    ASSERT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(RoundTrip("j"), "\x06j341234\x04");
    EXPECT_EQ(RoundTrip("yCFF", 3), "\x06y79\x04");
    if (rig->PeerRequests() >= 0) {
        EXPECT_EQ(rig->PeerRequests(), 2);
    }
    // Closed and opened again, the port still works.
    port().ClosePort();
    ASSERT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(RoundTrip("j"), "\x06j341234\x04");
}

TEST_P(PortContract, ALineThatGoesIsNoticedAndStaysGone) {
    ASSERT_EQ(port().OpenPort(), 1);
    ASSERT_EQ(RoundTrip("j"), "\x06j341234\x04");
    if (!rig->CutPeer())
        GTEST_SKIP() << "this rig cannot take its peer away";
    uint8_t buf[256];
    int32_t err = 0;
    // The hang-up reaches the port a moment after the peer went: the first
    // reads after that say so, never a read that waits.
    for (int i = 0; i < 2000 && err != kLineGone; ++i) {
        EXPECT_EQ(port().ReadData(buf, 256, &err, 0), 0);
        if (err != kLineGone)
            rig->Pause();
    }
    EXPECT_EQ(err, kLineGone);
    err = 0;
    EXPECT_EQ(port().ReadData(buf, 256, &err, 0), 0);
    EXPECT_EQ(err, kLineGone);
}

}  // namespace velk::test
