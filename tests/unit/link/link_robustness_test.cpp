// Random replies and random request streams: nothing overflows, every
// outcome is one the link layer names, and a success is a well-formed reply.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "link/transaction.h"
#include "link_fixture.h"

namespace velk::test {
namespace {

// Hands out scripted chunks, one per read.
class ScriptPort : public CCommPort {
  public:
    int32_t OpenPort() override { return 1; }
    int32_t ClosePort() override { return 1; }
    // Reports the whole request as written and drops it, so the replies do not depend on what was
    // asked.
    int32_t SendData(const uint8_t*, int32_t n, uint32_t) override { return n; }
    int32_t ReadData(uint8_t* b, int32_t cap, int32_t*, uint32_t) override {
        if (chunks.empty())
            return 0;
        std::vector<uint8_t>& c = chunks.front();
        // A chunk longer than the caller's buffer is handed out over several reads: with room for
        // 100 bytes, a chunk of 300 takes three. An empty script reads as 0 bytes.
        int32_t n = std::min<int32_t>(cap, static_cast<int32_t>(c.size()));
        std::copy(c.begin(), c.begin() + n, b);
        c.erase(c.begin(), c.begin() + n);
        if (c.empty())
            chunks.pop_front();
        return n;
    }
    std::deque<std::vector<uint8_t>> chunks;
};

std::vector<uint8_t> RandomChunk(std::mt19937& rng) {
    static const uint8_t kSpecial[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x15, 'j', '0', 'F'};
    // About one chunk in eight may be up to 300 bytes long, the others up to 12. The minimum of 1
    // keeps c.back() valid below.
    std::uniform_int_distribution<int> len(1, rng() % 8 == 0 ? 300 : 12);
    std::vector<uint8_t> c(static_cast<size_t>(len(rng)));
    // Half of the bytes come from framing bytes and characters that matter in a reply, since
    // evenly random bytes would seldom look like the start or end of one.
    for (auto& b : c)
        b = rng() % 2 ? kSpecial[rng() % sizeof kSpecial] : static_cast<uint8_t>(rng());
    if (rng() % 2)
        c.back() = 0x04;
    return c;
}

using LinkRobustness = LinkFixture;

TEST_F(LinkRobustness, RandomRepliesStayInBoundsAndGiveNamedResults) {
    auto p = std::make_unique<ScriptPort>();
    ScriptPort* script = p.get();
    link.port.SetCurrentPort(std::move(p));
    // A fixed seed repeats the same rounds on each run with the same standard library, so the
    // round number in a failure can be used to find it again.
    std::mt19937 rng(20261222);
    int successes = 0;
    for (int round = 0; round < 3000; ++round) {
        script->chunks.clear();
        int n = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i)
            script->chunks.push_back(RandomChunk(rng));
        if (round % 5 == 0) {  // now and then a well-formed reply, possibly corrupted
            // The checksum covers the letter and the data but not the ACK. For "jA" it is 6A + 41
            // = AB, giving a reply of six bytes with one data character.
            std::string body = "j" + std::string(rng() % 6, 'A');
            unsigned sum = 0;
            for (unsigned char ch : body)
                sum += ch;
            char cs[3];
            std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
            std::string r = "\x06" + body + cs + "\x04";
            // Flips the lowest bit of one byte in about a third of these replies, which can hit
            // the framing, the data or the checksum.
            if (rng() % 3 == 0)
                r[rng() % r.size()] ^= 0x01;
            script->chunks.assign(1, std::vector<uint8_t>(r.begin(), r.end()));
        }
        BuildRequest(link, "j");
        // Starts at a value neither branch below accepts, so a wait that left it unset would fail
        // the test.
        int32_t dataLength = -1;
        LinkResult r = WaitReply(link, owner, dataLength);
        const int code = static_cast<int>(r);
        ASSERT_TRUE(code >= 0 && code <= 7 && r != LinkResult::LibraryWriteFailed) << round;
        ASSERT_LE(link.linkBuffer.GetLength(), link.linkBuffer.GetCapacity());
        if (r == LinkResult::Success) {
            ++successes;
            // The five other bytes are ACK, the letter, two checksum digits and EOT.
            ASSERT_EQ(dataLength, link.linkBuffer.GetLength() - 5);
            ASSERT_GE(dataLength, 0);
            ASSERT_EQ(link.linkBuffer[0], 0x06);
            ASSERT_EQ(link.linkBuffer[1], 'j');
            ASSERT_EQ(link.linkBuffer[link.linkBuffer.GetLength() - 1], 0x04);
        } else {
            ASSERT_EQ(dataLength, 0);
        }
        // The readers of a reply cope with whatever is in the buffer.
        uint8_t bytes[256];
        // These run after failed rounds too, when the buffer may hold any bytes. The results of
        // the three calls after this one are dropped; they only have to return.
        ASSERT_LE(DecodeReplyData(link.linkBuffer, bytes, 256), 126);
        ModuleVersionText(link.linkBuffer);
        GetNakCode(link.linkBuffer);
        RefusalOf(link.linkBuffer);
    }
    // Of the 600 well-formed replies about 400 stay uncorrupted, so the limit leaves ample room.
    EXPECT_GT(successes, 100);  // the generator does reach the success path
}

TEST(PlcSimulatorRobustness, RandomStreamsGiveBoundedReplies) {
    sim::PlcConfig c;
    c.modules = {{0, "V3.1"}, {1, "V2.0"}};
    // One simulator serves all the rounds, so state left by one stream meets the next.
    sim::PlcSimulator plc(c);
    std::mt19937 rng(7);
    // The letter z ends the escape before it; a hex digit placed there would become part of the
    // escape.
    const std::string alphabet = "\x02\x03zjyvrs0123456789ABCDEF()*";
    size_t replies = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> in(rng() % 40);
        for (auto& b : in)
            b = rng() % 4 ? static_cast<uint8_t>(alphabet[rng() % alphabet.size()])
                          : static_cast<uint8_t>(rng());
        for (const sim::Reply& r : plc.Feed(in.data(), in.size())) {
            ++replies;
            auto bytes = r.Bytes();
            ASSERT_FALSE(bytes.empty());
            ASSERT_TRUE(bytes[0] == 0x06 || bytes[0] == 0x15);
            ASSERT_EQ(bytes.back(), 0x04);
            ASSERT_LT(bytes.size(), 256u);
        }
    }
    // Without this the test would also pass if no stream ever drew a reply.
    EXPECT_GT(replies, 100u);
}

}  // namespace
}  // namespace velk::test
