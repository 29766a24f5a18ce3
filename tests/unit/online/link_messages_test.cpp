/*
 * Checks the message boxes, captions and return values that come out of link results, refused
 * replies and module version queries. The tests call the reporting functions with the fixture's
 * link and owner, while its simulated PLC supplies version texts and faults and its shell records
 * each box shown. Recorded boxes pile up from call to call, so a test clears them before it counts
 * again.
 */
#include "online/link_messages.h"

#include <gtest/gtest.h>

#include "link/transaction.h"
#include "unit/link/link_fixture.h"

namespace velk::test {
namespace {

using sim::FaultKind;

// Clears the buffer first, so a shorter reply carries no bytes over from the previous case.
void Fill(PacketBuffer& b, const std::string& s) {
    b.Clear();
    b.AppendBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

class LinkMessages : public LinkFixture {
  protected:
    // The size check must come first and must be an ASSERT, since the lines after it read
    // boxes[0]. An ASSERT in a helper leaves only the helper, so the calling test carries on with
    // its next case.
    void ExpectOneBox(const std::string& text, const std::string& caption,
                      platform::Icon icon = platform::Icon::Information) {
        ASSERT_EQ(shell.boxes.size(), 1u) << text;
        EXPECT_EQ(shell.boxes[0].spec.text, text);
        EXPECT_EQ(shell.boxes[0].Caption(), caption);
        EXPECT_EQ(shell.boxes[0].spec.icon, icon);
        EXPECT_EQ(shell.boxes[0].owner, owner);
    }
};

TEST_F(LinkMessages, ShowLinkResultTexts) {
    const std::pair<LinkResult, const char*> cases[] = {
        {LinkResult::NoResponse, "No Reponse"},
        {LinkResult::BadChecksum, "BCC is Invalid."},
        {LinkResult::NoEot, "No EOT"},
        {LinkResult::NakReceived, "NAK occurred. Check Communication Channel and Slot Number."},
        {LinkResult::WrongCommand, "Code is incorrect. Please re-access."},
        {LinkResult::LibraryWriteFailed, "Write Library failed."},
        {LinkResult::UnknownResponse, "Unknown Response."},
        {LinkResult::UnsupportedPlc, "Unsupported PLC."},
    };
    for (const auto& [result, text] : cases) {
        shell.boxes.clear();
        ShowLinkResult(link, result, owner);
        ExpectOneBox(text, "Communication Error");
    }
    // Success is the one result here that must stay silent. The clear drops the box of the last
    // failing case.
    shell.boxes.clear();
    ShowLinkResult(link, LinkResult::Success, owner);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(LinkMessages, ShowNakReasonTexts) {
    // The two hex digits after 0x15 are the error code, and byte 5 must be 0x04 for the code to be
    // looked at. "0100" gives code 01 and its text, while 77 with 0x05 in byte 5 gives the EOT
    // text. The leading byte is a literal of its own because a hex escape swallows all hex digits
    // that follow it, here the "0100".
    const std::pair<std::string, const char*> cases[] = {
        {"\x15"
         "0100\x04",
         "Error Message 0x01 occured "},
        {"\x15"
         "0200\x04",
         "Error Message 0x02 occured "},
        {"\x15"
         "0300\x04",
         "Error Message 0x03 occured "},
        {"\x15"
         "4900\x04",
         "Velk is not in flash mode!"},
        {"\x15"
         "4A00\x04",
         "No Response!"},
        {"\x15"
         "4B00\x04",
         "Velk is not in online mode!"},
        {"\x15"
         "DC00\x04",
         "Invalid Slot Number!"},
        {"\x15"
         "7700\x04",
         "NAK occured !!"},
        {"\x15"
         "7700\x05",
         "EOT : No response !!"},
        {"\x15"
         "77",
         "EOT : No response !!"},  // byte 5 is not there at all
        {"\x15", "EOT : No response !!"},
    };
    PacketBuffer reply;
    for (const auto& [bytes, text] : cases) {
        shell.boxes.clear();
        shell.menuChanges.clear();
        Fill(reply, bytes);
        ShowNakReason(link, owner, RefusalOf(reply));
        ExpectOneBox(text, "Response NAK");
        EXPECT_TRUE(shell.menuChanges.empty());
    }
    shell.boxes.clear();
    // A reply that starts with 0x06 is not a refusal, so both the text and the caption differ from
    // the cases above. One literal is enough here, as 'v' is no hex digit and ends the escape.
    Fill(reply, "\x06v7600\x04");
    EXPECT_FALSE(RefusalOf(reply).nak);
    ShowNakReason(link, owner, RefusalOf(reply));
    ExpectOneBox("Unknown Response !!", "Response Error");
}

TEST_F(LinkMessages, ModuleVersion) {
    // The version is the whole number between a 'V' and a dot that has a digit after it. "rev V4.0
    // b" gives 4 and "V 3.1" gives 3, as text before the 'V' and a blank after it are skipped. No
    // 'V', no dot, no digit after the dot or a minus sign gives -1.
    struct Case {
        int slot;
        const char* version;  // nullptr: leave the slot as it is
        int expected;
    } cases[] = {
        {0, nullptr, 3},
        {3, nullptr, 2},
        {55, nullptr, 1},
        {10, "V10.2", 10},
        {10, "X3.1", -1},
        {10, "V3", -1},
        {10, "rev V4.0 b", 4},
        {10, "", -1},
        {10, "V 3.1", 3},
        {10, "V3.x", -1},
        {10, "V-1.0", -1},
        {10, "V99999999999999999999.1", 1000000000},  // clamped, not undefined
    };
    for (const Case& c : cases) {
        // The text stays in the module after the case, so the cases with nullptr use slots that no
        // other case changes.
        if (c.version)
            plc.Module(c.slot)->version = c.version;
        EXPECT_EQ(QueryModuleVersion(link, owner, c.slot, VersionReport::Shown), c.expected)
            << c.version;
    }
    // The slot travels as two hex digits: slot 0 is "00" and slot 10, first asked by the fourth
    // case, is "0A".
    EXPECT_EQ(SentText(0), Framed("rs0004000C"));
    EXPECT_EQ(SentText(3), Framed("rs0A04000C"));
    EXPECT_TRUE(shell.boxes.empty());
}

// The report mode decides both the box and the value of a failed exchange. Shown gives one box and
// kVersionExchangeFailed; Silent gives no box and -1, the same value as an unreadable version
// text.
TEST_F(LinkMessages, ModuleVersionFailures) {
    // Empty slot, reported: the NAK text and 254.
    EXPECT_EQ(QueryModuleVersion(link, owner, 7, VersionReport::Shown), kVersionExchangeFailed);
    ExpectOneBox("NAK occurred. Check Communication Channel and Slot Number.",
                 "Communication Error");
    // Unreported: no readable version.
    shell.boxes.clear();
    EXPECT_EQ(QueryModuleVersion(link, owner, 7, VersionReport::Silent), -1);
    // Slot 0 answers normally, so the failure comes from the fault alone. Another fault is added
    // before the second query.
    plc.AddFault({FaultKind::NoReply});
    // The LinkBuffer still holds the request.
    EXPECT_EQ(QueryModuleVersion(link, owner, 0, VersionReport::Silent), -1);
    EXPECT_TRUE(shell.boxes.empty());
    plc.AddFault({FaultKind::NoReply});
    EXPECT_EQ(QueryModuleVersion(link, owner, 0, VersionReport::Shown), kVersionExchangeFailed);
    ExpectOneBox("No Reponse", "Communication Error");
}

TEST_F(LinkMessages, VersionGates) {
    // The gate compares the module's version with 3: slot 0 has 3, slot 3 has 2. Time setting on
    // an older module only warns and still returns true, while high baud and OS download return
    // false. The channel changes just the wording of the high baud refusal.
    struct Case {
        int slot;
        uint16_t feature;
        int channel;
        int reported;  // 1: VersionReport::Shown
        bool expected;
        const char* box;  // nullptr: none
    } cases[] = {
        {0, kFeatureTimeSetting, 232, 1, true, nullptr},
        {0, kFeatureHighBaud, 232, 1, true, nullptr},
        {0, kFeatureOsDownload, 232, 1, true, nullptr},
        {3, kFeatureTimeSetting, 232, 1, true, "Timeset is supplied from Velk I/F Module V3.0."},
        {3, kFeatureHighBaud, 232, 1, false,
         "Over 57600bps is supported from Velk I/F Module V3.0."},
        {3, kFeatureHighBaud, 422, 1, false,
         "57600bps and 115200bps is supported from Velk I/F Module V3.0."},
        {3, kFeatureOsDownload, 232, 1, false,
         "OS Download is available from Velk I/F Module V3.0."},
        {3, kFeatureNone, 232, 1, true, nullptr},
        {10, kFeatureTimeSetting, 232, 1, true,  // no 'V': like an older module
         "Timeset is supplied from Velk I/F Module V3.0."},
        {7, kFeatureNone, 232, 0, true, nullptr},  // empty slot, unreported: never blocks
        {7, kFeatureOsDownload, 232, 0, false,
         "OS Download is available from Velk I/F Module V3.0."},
        {7, kFeatureNone, 232, 1, false,
         "NAK occurred. Check Communication Channel and Slot Number."},
    };
    plc.Module(10)->version = "X";
    for (const Case& c : cases) {
        shell.boxes.clear();
        EXPECT_EQ(CheckModuleVersion(link, owner, c.slot, c.feature,
                                     c.reported ? VersionReport::Shown : VersionReport::Silent,
                                     c.channel),
                  c.expected)
            << c.slot << " " << c.feature;
        if (!c.box) {
            EXPECT_TRUE(shell.boxes.empty()) << c.slot << " " << c.feature;
        } else {
            ASSERT_EQ(shell.boxes.size(), 1u);
            EXPECT_EQ(shell.boxes[0].spec.text, c.box);
            // With slot 7 and Shown, the box comes from the failed exchange and not from a version
            // that is too low, so the "Version Error" caption does not apply.
            if (c.slot != 7 || c.reported == 0) {
                EXPECT_EQ(shell.boxes[0].Caption(), "Version Error");
            }
        }
    }
}

}  // namespace
}  // namespace velk::test
