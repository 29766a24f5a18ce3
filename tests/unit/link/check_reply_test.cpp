/*
 * Checks how CheckReply classifies a raw reply to a given request. Reply builds a packet from its
 * parts with a matching checksum, Fill loads it into a PacketBuffer, and the tables pair each one
 * with the expected LinkResult. Packets broken on purpose are written out by hand or patched
 * afterwards. The cases also fix which result wins when a reply has more than one thing wrong.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/transaction.h"

namespace velk {
namespace {

// Masks to the low byte, so 0x134 gives "34". The array holds two digits and the terminating zero.
std::string Hex(unsigned v) {
    char t[3];
    std::snprintf(t, sizeof t, "%02X", v & 0xFF);
    return t;
}

unsigned Sum(const std::string& s) {
    unsigned sum = 0;
    // Reading as unsigned char keeps bytes from 0x80 up from being added as negative numbers where
    // char is signed.
    for (unsigned char c : s)
        sum += c;
    return sum;
}

// first + body + checksum + last; the checksum is over body (+ first when withFirst).
std::string Reply(char first, const std::string& body, bool withFirst = false, char last = '\x04') {
    unsigned sum = Sum(body) + (withFirst ? static_cast<unsigned char>(first) : 0);
    return std::string(1, first) + body + Hex(sum) + std::string(1, last);
}

void Fill(PacketBuffer& b, const std::string& s) {
    b.Clear();
    b.AppendBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

// Sums 0xFC after the ACK; with the ACK, 0x102 wraps to 0x02.
const std::string kWrappingBody = "j002";

struct Case {
    const char* name;
    std::string reply;
    LinkResult expected;
};

TEST(CheckReply, EveryCheckInOrder) {
    const std::string ack = "\x06", nak = "\x15";
    // NAK wins over a wrong checksum and a lacking EOT, and a wrong checksum wins over an unknown
    // first byte. For "j3412" the sum is 0x134, so both "34" and, with the ACK, "3A" pass, while
    // "2E", 6 below, fails. A positive reply needs five bytes: ACK, echo, two digits and EOT. With
    // four, the echo would have to serve as a checksum digit too.
    const Case cases[] = {
        {"positive, checksum after ACK", Reply('\x06', "j3412"), LinkResult::Success},
        {"positive, checksum including ACK", Reply('\x06', "j3412", true), LinkResult::Success},
        {"including ACK, wrapping past 0xFF", Reply('\x06', kWrappingBody, true),
         LinkResult::Success},
        {"no data at all", Reply('\x06', "j"), LinkResult::Success},
        {"NAK", Reply('\x15', "DC"), LinkResult::NakReceived},
        {"NAK with a wrong checksum", nak + "DC00\x04", LinkResult::NakReceived},
        {"NAK without EOT", nak + "DC", LinkResult::NakReceived},
        {"wrong checksum", ack + "j341200\x04", LinkResult::BadChecksum},
        {"checksum off by the ACK the other way",
         Reply('\x06', "j3412").replace(6, 2, Hex(Sum("j3412") - 6)), LinkResult::BadChecksum},
        {"STX first, checksum right", Reply('\x02', "j3412"), LinkResult::UnknownResponse},
        {"STX first, checksum wrong", "\x02j341200\x04", LinkResult::BadChecksum},
        {"ends without EOT", Reply('\x06', "j3412", false, '\x05'), LinkResult::NoEot},
        {"other command echoed", Reply('\x06', "k3412"), LinkResult::WrongCommand},
        {"empty", "", LinkResult::NoEot},
        {"a lone EOT", "\x04", LinkResult::BadChecksum},
        {"ACK and EOT only", "\x06\x04", LinkResult::BadChecksum},
        {"echo doubling as checksum", "\x06j0\x04", LinkResult::BadChecksum},
        {"shortest positive reply", Reply('\x06', "j"), LinkResult::Success},
    };
    PacketBuffer request, reply;
    // A complete request: STX, the command 'j', its checksum 6A and ETX. The echo in the reply is
    // compared with the byte after STX.
    Fill(request, "\x02j6A\x03");
    for (const Case& c : cases) {
        Fill(reply, c.reply);
        EXPECT_EQ(CheckReply(request, reply), c.expected) << c.name;
    }
}

TEST(CheckReply, WrapAroundCaseReallyWraps) {
    // Guard the table's wrap case: the sum after the ACK must be near 0xFF.
    unsigned after = Sum(kWrappingBody);
    // Adding the ACK's 6 carries past 0xFF only if the low byte is above 0xF9. Here 0xFC becomes
    // 0x02, so a comparison without wrapping would fail in the table.
    EXPECT_GT(after & 0xFF, 0xFFu - 6);
    EXPECT_LT((after + 6) & 0xFF, 6u);
}

TEST(CheckReply, EchoIsComparedWithTheFirstCommandLetter) {
    PacketBuffer request, reply;
    Fill(request, "\x02z10A0170\x03");
    Fill(reply, Reply('\x06', "z"));
    EXPECT_EQ(CheckReply(request, reply), LinkResult::Success);
    // '1' is the second character of the request, so it shows that a match further along the
    // command does not count.
    Fill(reply, Reply('\x06', "1"));
    EXPECT_EQ(CheckReply(request, reply), LinkResult::WrongCommand);
}

}  // namespace
}  // namespace velk
