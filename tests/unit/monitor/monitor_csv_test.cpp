#include "monitor/monitor_csv.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

// The memcpy is unchecked, so data must not exceed a record's data area.
MonitorRecord Record(uint16_t direction, uint16_t mode, uint32_t stamp, const std::string& data) {
    MonitorRecord r;
    r.SetDirection(direction);
    r.SetMode(mode);
    r.SetTimeStamp(stamp);
    r.SetSize(static_cast<uint16_t>(data.size()));
    std::memcpy(r.Data(), data.data(), data.size());
    return r;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Opened in binary mode so that CR LF pairs and the closing zero byte arrive unchanged on every
// platform.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kHead = "Frame Monitor\r\n\r\nForm,Process Result,Size,Time,Frame Monitor\r\n";

TEST(MonitorCsvTest, TwoPlainRowsAreWrittenAsTheyAre) {
    MonitorRecordStore store;
    store.Add(Record(1, 4, 0,
                     "\x02"
                     "A\x03"));
    store.Add(Record(0, 3, 999, "\x31\x32"));
    EXPECT_EQ(Text(BuildMonitorCsv(store, 3, true)),
              kHead +
                  "Transmission,Modebus Master,3,00:00:00:000,02 41 03 ,\r\n"
                  "Reception,User defined,2,00:00:09:990,31 32 ,\r\n" +
                  std::string(1, '\0'));
    EXPECT_EQ(Text(BuildMonitorCsv(store, 3, false)),
              kHead +
                  "Transmission,Modebus Master,3,00:00:00:000,STX A ETX ,\r\n"
                  "Reception,User defined,2,00:00:09:990,1 2 ,\r\n" +
                  std::string(1, '\0'));
    // Version 2: empty mode and time cells keep their commas.
    EXPECT_EQ(Text(BuildMonitorCsv(store, 2, true)), kHead +
                                                         "Transmission,,3,,02 41 03 ,\r\n"
                                                         "Reception,,2,,31 32 ,\r\n" +
                                                         std::string(1, '\0'));
}

TEST(MonitorCsvTest, EmptyStoreGivesTheHeadAndTheZeroByte) {
    MonitorRecordStore store;
    // The zero byte is appended as a counted string, since a literal "\0" would add nothing.
    EXPECT_EQ(Text(BuildMonitorCsv(store, 3, true)), kHead + std::string(1, '\0'));
}

TEST(MonitorCsvTest, CellsThatWouldBreakTheColumnsOrRunAsFormulas) {
    // A comma, quote, CR or LF puts the cell in quotes and doubles inner quotes. A leading =, +, -
    // or @ gets an apostrophe, so a spreadsheet reads it as text. Both can apply: =A,B becomes
    // '=A,B and is then quoted. The first character decides, so "A = " stays as it is.
    const std::pair<const char*, const char*> cells[] = {
        {"A B ", "A B "},
        {"", ""},
        {", ", "\", \""},
        {"\" A ", "\"\"\" A \""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {"= 1 ", "'= 1 "},
        {"+ ", "'+ "},
        {"- 2 ", "'- 2 "},
        {"@ ", "'@ "},
        {"=A,B", "\"'=A,B\""},
        {"A = ", "A = "},
        {"'", "'"},
    };
    for (auto [text, written] : cells)
        EXPECT_EQ(CsvCell(text), written) << text;
}

// The rules act on the rendered cell, not on the raw bytes: a,"b is first spaced out to four
// characters with blanks and then quoted.
TEST(MonitorCsvTest, AsciiRowsWithCommaQuoteAndFormulaAreQuoted) {
    MonitorRecordStore store;
    store.Add(Record(1, 3, 0, "a,\"b"));
    store.Add(Record(0, 3, 0, "=SUM(A1)"));
    store.Add(Record(0, 3, 0, "-"));
    EXPECT_EQ(Text(BuildMonitorCsv(store, 3, false)),
              kHead +
                  "Transmission,User defined,4,00:00:00:000,\"a , \"\" b \",\r\n"
                  "Reception,User defined,8,00:00:00:000,'= S U M ( A 1 ) ,\r\n"
                  "Reception,User defined,1,00:00:00:000,'- ,\r\n" +
                  std::string(1, '\0'));
}

class MonitorCsvFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::RecordingShell shell;
    // Its address serves as the owner handed to the shell; the value is not used.
    int ownerTag = 0;
    MonitorRecordStore store;
};

TEST_F(MonitorCsvFileTest, SavingReplacesTheFileWhole) {
    store.Add(Record(1, 4, 0,
                     "\x02"
                     "A\x03"));
    const std::string path = dir.File("monitor.csv");
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(5000, 'x');
    }
    ASSERT_TRUE(CheckMonitorRowsToSave(shell, &ownerTag, store));
    ASSERT_TRUE(SaveMonitorCsv(shell, &ownerTag, path, store, 3, true));
    EXPECT_EQ(ReadAll(path), Text(BuildMonitorCsv(store, 3, true)));
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left beside it";
}

TEST_F(MonitorCsvFileTest, NoRowsShowsNoDataToSave) {
    EXPECT_FALSE(CheckMonitorRowsToSave(shell, &ownerTag, store));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "No data to save");
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::Ok);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

#ifndef _WIN32  // the failed write comes from a file size limit (setrlimit)
// The file would pass the size limit of the process: the write fails halfway.
TEST_F(MonitorCsvFileTest, AFailedWriteKeepsTheOldFileAndTheRows) {
    // In hex the 200 bytes of a row take 600 characters, so 100 rows come to over 60000 bytes, far
    // past the 4096 allowed below.
    for (int i = 0; i < 100; ++i)
        store.Add(Record(1, 4, 0, std::string(200, 'A')));
    const std::string path = dir.File("monitor.csv");
    {
        std::ofstream old(path, std::ios::binary);
        old << "old contents";
    }
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // save can handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = limit;
    // Lowering the soft limit alone lets the process raise it again without extra rights.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = SaveMonitorCsv(shell, &ownerTag, path, store, 3, true);
    // Restored before the checks, so that neither the second save nor the test's own output runs
    // into the limit.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no torn temporary file is left";
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, MonitorCsvWriteFailedText(path));
    EXPECT_NE(shell.boxes[0].spec.text.find(path), std::string::npos);
    EXPECT_EQ(store.GetCount(), 100);
    // Another try works with the same rows.
    EXPECT_TRUE(SaveMonitorCsv(shell, &ownerTag, path, store, 3, true));
    EXPECT_EQ(ReadAll(path), Text(BuildMonitorCsv(store, 3, true)));
}
#endif

TEST_F(MonitorCsvFileTest, AFolderOrMissingFolderIsAFailure) {
    store.Add(Record(1, 4, 0, "AB"));
    // A folder as the target, then a parent folder that does not exist. WriteMonitorCsv takes no
    // shell, so its return value is how the caller learns of the failure.
    EXPECT_FALSE(WriteMonitorCsv(dir.path().string(), store, 3, true));
    EXPECT_FALSE(WriteMonitorCsv(dir.File("missing/m.csv"), store, 3, true));
    EXPECT_FALSE(WriteMonitorCsv("", store, 3, true));
}

}  // namespace
}  // namespace velk
