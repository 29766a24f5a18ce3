/*
 * Checks the texts the panels show for a frame and for the basic parameters, and the communication
 * word and baud codes behind some of them. The tests write raw values into an image or a record
 * and read back the finished labels, including values that have no label. A changed record must go
 * through StoreTo before DescribeFrame can see it, because that function reads the image.
 */
#include "document/frame_summary.h"

#include <gtest/gtest.h>

#include "document/frame_file.h"
#include "document/frame_record.h"

namespace velk {
namespace {

// Codes follow the list order except where entries 8 and 9 are swapped. The way back is exact for
// the eleven entries, but an unknown code falls back to entry 0, while an unknown entry gives -1.
TEST(BaudTable, EntriesAndCodes) {
    EXPECT_EQ(BaudCodeOfEntry(8), 9);  // "57600"
    EXPECT_EQ(BaudCodeOfEntry(9), 8);  // "76800"
    EXPECT_EQ(BaudCodeOfEntry(-1), -1);
    EXPECT_EQ(BaudCodeOfEntry(11), -1);
    for (int e = 0; e < 11; ++e)
        EXPECT_EQ(BaudEntryOfCode(BaudCodeOfEntry(e)), e);
    EXPECT_EQ(BaudEntryOfCode(12), 0);  // shown as "300"
}

// The word holds the baud code in its low four bits, the data bits in bit 4, parity in bits 5 and
// 6 and the stop bit in bit 7. For 0075 this gives code 5, data bit 1, parity 2 and stop bit 0.
TEST(CommFormat, DecodeAndEncode) {
    struct Case {
        uint16_t word;
        CommFormatSelection s;
    } cases[] = {
        {0x0015, {5, 1, 0, 0}},     {0x0035, {5, 1, 1, 0}}, {0x0075, {5, 1, 2, 0}},
        {0x0095, {5, 1, 0, 1}},     {0x0009, {8, 0, 0, 0}}, {0x0008, {9, 0, 0, 0}},
        {0xFFFF, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        CommFormatSelection s = DecodeCommFormat(c.word);
        EXPECT_EQ(s.baud, c.s.baud) << c.word;
        EXPECT_EQ(s.dataBit, c.s.dataBit) << c.word;
        EXPECT_EQ(s.parity, c.s.parity) << c.word;
        EXPECT_EQ(s.stopBit, c.s.stopBit) << c.word;
        EXPECT_EQ(EncodeCommFormat(s), c.word);
    }
    // Bit 6 without bit 5 is no parity; code 12 shows as 300 and stores 0.
    EXPECT_EQ(DecodeCommFormat(0x0055).parity, 0);
    EXPECT_EQ(EncodeCommFormat(DecodeCommFormat(0x000C)), 0x0000);
}

TEST(DescribeFrame, LabelsAsThePanelShowsThem) {
    Image image;
    ResetToDefaults(image);
    FrameRecord r = FrameRecord::From(image, 3);
    r.SetName("N\xE9");
    r.SetDirection(1);
    r.SetHeader({0x05, EndMarker, 0, 0, 0, 0, 0, 0});
    r.SetSegmentType(0, SegmentType::ConstAscii);
    r.SetSegmentType(5, SegmentType::ArrayNone);
    // 9 is not a named segment type, so its label ends after the colon.
    r.SetSegmentType(6, static_cast<SegmentType>(9));
    r.SetTail({BccMarker, EndMarker, 0, 0, 0, 0, 0, 0});
    BccSettings bcc = r.Bcc();
    bcc.rule = 2;
    r.SetBcc(bcc);
    r.StoreTo(image, 3);

    FrameInfoTexts t = DescribeFrame(image, 3);
    EXPECT_EQ(t.txRx, "Tx/Rx: Send");
    EXPECT_EQ(t.header, "Header:[ENQ]");
    EXPECT_EQ(t.segments[0], "SG1: constant");
    EXPECT_EQ(t.segments[1], "SG2: null");
    EXPECT_EQ(t.segments[5], "SG6: array");
    EXPECT_EQ(t.segments[6], "SG7: ");
    EXPECT_EQ(t.tailer, "Tailer:[BCC]");
    EXPECT_EQ(t.bcc, "BCC: SUM 1");
    EXPECT_EQ(FrameListLine(image, 3), "3 N\xC3\xA9");
    EXPECT_EQ(FrameListLine(image, 4), "4 ");

    // Rule 1 without [BCC] in the tail; an unnamed rule leaves the label.
    bcc.rule = 1;
    r.SetBcc(bcc);
    // The BCC marker stands behind the end marker and so is not part of the tail.
    r.SetTail({0x03, EndMarker, BccMarker, 0, 0, 0, 0, 0});
    r.StoreTo(image, 3);
    EXPECT_EQ(DescribeFrame(image, 3).bcc, "BCC: Not Configured.");
    r.SetTail({BccMarker, EndMarker, 0, 0, 0, 0, 0, 0});
    bcc.rule = 9;
    r.SetBcc(bcc);
    r.StoreTo(image, 3);
    EXPECT_FALSE(DescribeFrame(image, 3).bcc.has_value());
    for (int d : {0, 2, 7}) {
        r.SetDirection(static_cast<uint16_t>(d));
        r.StoreTo(image, 3);
        EXPECT_EQ(DescribeFrame(image, 3).txRx, d == 2 ? "Tx/Rx: Receive" : "Tx/Rx: ");
    }
}

TEST(DescribeBasicParameters, PanelTexts) {
    Image image;
    ResetToDefaults(image);
    BasicParameterTexts t = DescribeBasicParameters(image);
    EXPECT_EQ(t.channel, "RS232 side");
    EXPECT_EQ(t.lineType, "Null Modem");
    EXPECT_EQ(t.baudrate, "9600");
    EXPECT_EQ(t.monitorEntry, "16x20");
    EXPECT_FALSE(t.initCommandEnabled);
    image.SetU16(doc::kChannel, 500);
    image.SetU16(doc::kLineType, 2);
    image.SetU16(doc::kCommFormat, 0xFFFF);
    image.SetU8(doc::kMonitorEntry, 0);
    t = DescribeBasicParameters(image);
    EXPECT_EQ(t.channel, "");
    EXPECT_EQ(t.lineType, "RS 485");
    EXPECT_EQ(t.baudrate, "");
    EXPECT_EQ(t.parity, "");
    EXPECT_EQ(t.monitorEntry, " 4x32");
    image.SetU16(doc::kChannel, 232);
    EXPECT_TRUE(DescribeBasicParameters(image).initCommandEnabled);
    // The line type is still 2, which read as RS 485 on channel 500, so its text depends on the
    // channel as well.
    EXPECT_EQ(DescribeBasicParameters(image).lineType, "Dial-Up Modem");
}

}  // namespace
}  // namespace velk
