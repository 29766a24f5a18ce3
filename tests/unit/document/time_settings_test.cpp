/*
 * Checks how typed time settings become bytes of a document image: text is read as a number, the
 * number is held against the limit of its setting, and the three values are stored together or not
 * at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/time_settings.h"

namespace velk::test {
namespace {

// Leading blanks are skipped and reading stops at the first character that is no digit. 4294967296
// is 2^32: it stays at the largest value, because wrapping to 0 would pass the range check.
TEST(TimeSettings, EditTextReadsAsAnUnsignedNumber) {
    const struct {
        std::string text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"  42", 42},
        {"12abc", 12},
        {"abc", 0},
        {"-5", 0},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},  // too large to hold: out of range, not 0
        {"99999999999999999999", 4294967295u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadTimeEdit(c.text), c.value) << '"' << c.text << '"';
}

// Index 0 ends at 50, indexes 1 and 2 at 255. An index outside 0 to 2 is refused even with the
// value 0.
TEST(TimeSettings, EachSettingHasItsOwnLimit) {
    const struct {
        int index;
        uint32_t value;
        bool inRange;
    } cases[] = {
        {0, 50, true},   {0, 51, false}, {1, 255, true}, {1, 256, false}, {2, 255, true},
        {2, 256, false}, {2, 0, true},   {3, 0, false},  {-1, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSettingInRange(c.index, c.value), c.inRange) << c.index << " " << c.value;
}

TEST(TimeSettings, StoredOnlyWhenAllAreInRange) {
    Image image;
    image.SetU8(doc::kResponseWait, 1);
    image.SetU8(doc::kDelayTime, 2);
    image.SetU8(doc::kCharWait, 3);
    // 256 does not fit a byte. 10 and 20 are in range, yet the old 1 and 2 must stay.
    EXPECT_FALSE(StoreTimeSettings(image, {10, 20, 256}));
    EXPECT_EQ(image.U8(doc::kResponseWait), 1);
    EXPECT_EQ(image.U8(doc::kDelayTime), 2);
    EXPECT_EQ(image.U8(doc::kCharWait), 3);

    EXPECT_TRUE(StoreTimeSettings(image, {50, 255, 0}));
    EXPECT_EQ(image.U8(doc::kResponseWait), 50);
    EXPECT_EQ(image.U8(doc::kDelayTime), 255);
    EXPECT_EQ(image.U8(doc::kCharWait), 0);
}

}  // namespace
}  // namespace velk::test
