/*
 * Saves and opens frame files in a temporary folder and checks the bytes on disk, the document's
 * two images and the messages a recording shell collects. Tests edit the working image; a
 * successful WriteFrameFile computes the links there and commits it to the reference image.
 * ReadFrameFile fills the reference image alone, so a test calls Revert before it looks at frames
 * in the working one. The document's name decides which file is used and has to be set before
 * either call. Further tests cover the caption, the folder for the program's own files, the
 * history file and files changed by another program.
 */
#include "document/frame_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <random>

#include "document/download_image.h"
#include "document/file_io.h"
#include "res/string_table.h"
#include "tests/unit/document/document_fixture.h"

namespace velk {
namespace {

class FrameFileTest : public ::testing::Test, public test::DocumentFixture {
  protected:
    // Pads the name with p until folder, name and ".frm" make exactly the length asked for: 127
    // with a 30-character folder gives 30 + 93 + 4. The folder must be short enough, since the
    // unsigned subtraction would wrap below zero.
    std::string PathOfLength(size_t chars) {
        std::string folder = dir.path().string() + "/";
        EXPECT_LT(folder.size() + 5, chars);
        return folder + std::string(chars - folder.size() - 4, 'p') + ".frm";
    }
    void Name(const std::string& path) { doc.documentName.SetPath(path); }
};

TEST_F(FrameFileTest, NewDocumentDefaults) {
    const Image& img = doc.document.reference;
    EXPECT_EQ(img.U16(doc::kChannel), 232);
    EXPECT_EQ(img.U8(doc::kStation), 0);
    EXPECT_EQ(img.U8(doc::kMonitorEntry), 1);
    EXPECT_EQ(img.U16(doc::kLineType), 1);
    EXPECT_EQ(img.U16(doc::kCommFormat), 0x0015);
    EXPECT_EQ(img.Text(doc::kInitCommand, 21), "ATZ");
    EXPECT_EQ(img.U8(doc::kResponseWait), 5);
    // The first, a middle and the last of the 64 frames stand for the rest.
    for (int n : {0, 31, 63}) {
        FrameRecord r = FrameRecord::From(img, n);
        EXPECT_EQ(r.Direction(), 1);
        EXPECT_FALSE(r.IsDefined());
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(r.Header()[i], EndMarker);
            EXPECT_EQ(r.Tail()[i], EndMarker);
        }
        for (int k = 0; k < 8; ++k) {
            // 999 marks a segment slot not in use; a used one gets its own index when the file is
            // saved.
            EXPECT_EQ(r.SegmentNumber(k), 999);
            EXPECT_EQ(r.SegmentTypeCode(k), 0);
            EXPECT_EQ(r.SegmentSize(k), 0);
        }
        const uint8_t bcc[16] = {0x01, 0x01, 0xFF, 0x01, 0x48, 0x5B, 0x01, 0x5D,
                                 0x7E, 0x54, 0x5B, 0x00, 0x5D, 0x00, 0x00, 0x00};
        EXPECT_EQ(std::memcmp(r.data() + rec::kBcc, bcc, 16), 0);
        EXPECT_EQ(r.ImmediateResponse(), "");
    }
    EXPECT_FALSE(IsModified(doc));
}

TEST_F(FrameFileTest, PortFactorWrittenAndRestored) {
    // Ports 1 to 3 are stored by multiplying the channel code by ten times the port: port 2 with
    // 422 gives 422 * 20 = 8440. Port 0 and the higher ports tried here are stored as the plain
    // code, so they read back as 0.
    struct Case {
        int32_t portIndex;
        uint16_t word232;
        int32_t readBack;
    } cases[] = {{0, 232, 0}, {1, 2320, 1}, {2, 4640, 2}, {3, 6960, 3},
                 {4, 232, 0}, {5, 232, 0},  {7, 232, 0},  {15, 232, 0}};
    for (const auto& c : cases) {
        for (uint16_t channel : {232, 422}) {
            doc.document.working.SetU16(doc::kChannel, channel);
            std::string path = dir.File("f" + std::to_string(c.portIndex) + ".frm");
            Name(path);
            portIndex = c.portIndex;
            ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
            std::vector<uint8_t> bytes = ReadAll(path);
            ASSERT_EQ(bytes.size(), 24100u);
            uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
            // The quotient is the factor, 1, 10, 20 or 30, and the division is exact, so the
            // column made for 232 serves 422 as well.
            EXPECT_EQ(word, c.word232 / 232 * channel) << c.portIndex;
            // The document keeps the plain channel code.
            EXPECT_EQ(doc.document.reference.U16(doc::kChannel), channel);
            // No case reads back as 9, so a pass proves that reading sets the port, also when the
            // stored code is plain.
            portIndex = 9;
            ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
            EXPECT_EQ(doc.document.reference.U16(doc::kChannel), channel);
            EXPECT_EQ(portIndex, c.readBack) << c.portIndex;
        }
    }
    EXPECT_TRUE(shell.boxes.empty());
}

TEST(ChannelWord, DecodeTable) {
    // Reading knows more factors than saving uses: ports 4 to 7 are decoded too. 16240 / 232 = 70
    // gives port 7, while 18560 would need port 8 and 2321 is no multiple, so both come back as
    // they are with the port left alone.
    struct Case {
        uint16_t stored;
        uint16_t channel;
        int32_t portIndex;  // 99: unchanged
    } cases[] = {
        {232, 232, 0},   {422, 422, 0},      {2320, 232, 1},   {4220, 422, 1},  {4640, 232, 2},
        {8440, 422, 2},  {6960, 232, 3},     {12660, 422, 3},  {9280, 232, 4},  {16880, 422, 4},
        {11600, 232, 5}, {13920, 232, 6},    {16240, 232, 7},  {29540, 422, 7}, {500, 500, 99},
        {0, 0, 99},      {18560, 18560, 99}, {2321, 2321, 99},
    };
    for (const auto& c : cases) {
        int32_t portIndex = 99;
        EXPECT_EQ(DecodeChannelWord(c.stored, portIndex), c.channel) << c.stored;
        EXPECT_EQ(portIndex, c.portIndex) << c.stored;
    }
}

TEST_F(FrameFileTest, ShortFileReplacesOnlyItsLeadingBytes) {
    // Both bytes are put into the reference image first. The 100 file bytes cover offsets 0 to 99,
    // so the response wait is overwritten and offset 5000 survives.
    doc.document.reference.SetU8(doc::kResponseWait, 42);
    doc.document.reference.SetU8(5000, 0x77);
    std::vector<uint8_t> bytes(100, 0x11);
    bytes[0] = 0xE8;  // 232
    bytes[1] = 0x00;
    std::string path = dir.File("short.frm");
    WriteAll(path, bytes);
    Name(path);
    ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_EQ(doc.document.reference.U16(doc::kChannel), 232);
    EXPECT_EQ(doc.document.reference.U8(99), 0x11);
    EXPECT_EQ(doc.document.reference.U8(doc::kResponseWait), 0x11);
    EXPECT_EQ(doc.document.reference.U8(5000), 0x77);
    // A one-byte and an empty file open too.
    WriteAll(path, {0x05});
    ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_EQ(doc.document.reference.U8(0), 0x05);
    WriteAll(path, {});
    EXPECT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
}

TEST_F(FrameFileTest, GarbageAndOversizedFilesOpenAndStayWithinBounds) {
    // A fixed seed gives the same garbage on every run. The sizes are the exact image, a longer
    // file and one a byte short.
    std::mt19937 rng(7);
    for (size_t size : {24100u, 30000u, 24099u}) {
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        std::string path = dir.File("garbage.frm");
        WriteAll(path, bytes);
        Name(path);
        ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
        // The first two bytes are left out because reading decodes the channel word there and may
        // change it. Bytes past 24100 have no place in the image.
        EXPECT_EQ(std::memcmp(doc.document.reference.data() + 2, bytes.data() + 2,
                              std::min<size_t>(size, 24100) - 2),
                  0);
        // Reading leaves the raw bytes in the reference image; this copies them to the working
        // image, where the segments are repaired, so it must come before the limits below are
        // checked.
        Revert(doc);
        // Every segment is terminated now; names and the image stay bounded.
        for (int n = 0; n < 64; ++n) {
            FrameRecord r = FrameRecord::From(doc.document.working, n);
            EXPECT_LE(r.Name().size(), 16u);
            for (int k = 0; k < 8; ++k)
                EXPECT_LE(r.SegmentText(k).size(), 31u);
        }
        // The links have to be computed first, as they set the length word that the built image is
        // measured against. That word is two less than the image's size, hence the + 2 below.
        ComputeImageLinks(doc.document.working);
        std::vector<uint8_t> image = DownloadImageBytes(doc.document.working);
        EXPECT_EQ(image.size(), doc.document.working.U16(doc::kImageLength) + 2u);
        EXPECT_LE(image.size(), 24068u);
    }
}

TEST_F(FrameFileTest, MissingFileClearsTheNameWithItsMessage) {
    Name(dir.File("missing.frm"));
    // A title by itself already keeps a document from being untitled, so setting one shows that
    // the failed open clears the title along with the path.
    doc.documentName.title[0] = 'T';
    EXPECT_FALSE(ReadFrameFile(doc, portIndex, shell, nullptr));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Failed to open frame file. Initial value will be set.");
    EXPECT_EQ(shell.boxes[0].Caption(), "File Open Error");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Warning);
    EXPECT_TRUE(doc.documentName.IsUntitled());
}

TEST_F(FrameFileTest, PathLengthLimit) {
    // 127 characters can be created and opened again.
    std::string ok = PathOfLength(127);
    Name(ok);
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_TRUE(shell.boxes.empty());

    for (size_t chars : {128u, 130u}) {
        shell.boxes.clear();
        std::string longPath = PathOfLength(chars);
        Name(longPath);
        // An unsaved change makes the document modified beforehand, so that it still being
        // modified afterwards shows the refused save committed nothing.
        doc.document.working.SetU8(doc::kStation, 3);
        ASSERT_TRUE(IsModified(doc));
        EXPECT_FALSE(WriteFrameFile(doc, portIndex, shell, nullptr));
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text,
                  "File path length exceeds max length. (maximum 128 words)");
        EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Warning);
        EXPECT_FALSE(std::filesystem::exists(longPath));
        EXPECT_TRUE(IsModified(doc));
        // A refused save leaves the name as it was, while the failed open further down clears it.
        EXPECT_EQ(doc.documentName.Path(), longPath);

        // A longer path cannot be opened even when it exists: the open-failure
        // message, and the document is untitled.
        WriteAll(longPath, std::vector<uint8_t>(24100, 0));
        shell.boxes.clear();
        EXPECT_FALSE(ReadFrameFile(doc, portIndex, shell, nullptr));
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text,
                  "Failed to open frame file. Initial value will be set.");
        EXPECT_EQ(shell.boxes[0].Caption(), "File Open Error");
        EXPECT_TRUE(doc.documentName.IsUntitled());
    }
}

TEST_F(FrameFileTest, SaveErrorInAMissingFolderChangesNothing) {
    Name(dir.File("no-such-folder/a.frm"));
    doc.document.working.SetU8(doc::kStation, 9);
    // Saving computes links in the working image, so this copy shows that a failed save leaves
    // none of that behind.
    Image before = doc.document.working;
    EXPECT_FALSE(WriteFrameFile(doc, portIndex, shell, nullptr));
    ASSERT_EQ(shell.boxes.size(), 1u);
    // The editor's text, then which file and why.
    const std::string said = "Frame file save error.\n\n" + dir.File("no-such-folder/a.frm") +
                             ": cannot be created: ";  // then the system's reason
    // rfind with position 0 can match at the start alone, so this tests a prefix. The wording of
    // the system's reason is left open; the next check asks just that there is one.
    EXPECT_EQ(shell.boxes[0].spec.text.rfind(said, 0), 0u) << shell.boxes[0].spec.text;
    EXPECT_GT(shell.boxes[0].spec.text.size(), said.size());
    EXPECT_EQ(shell.boxes[0].Caption(), platform::kDefaultCaption);
    EXPECT_TRUE(doc.document.working == before);
    EXPECT_TRUE(IsModified(doc));
}

#ifndef _WIN32  // the failed write comes from a file size limit (setrlimit)
// Writing fails part-way (file size limit): the old file must survive whole.
TEST_F(FrameFileTest, FailedWriteKeepsTheExistingFile) {
    std::string path = dir.File("keep.frm");
    Name(path);
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    std::vector<uint8_t> old = ReadAll(path);

    Named(0, "CHANGED");
    Image before = doc.document.working;

    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with "File too large" instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes are fewer than the 24100 of the image, so the write breaks off part-way. Lowering
    // the soft limit alone lets the old value be put back.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    bool written = WriteFrameFile(doc, portIndex, shell, nullptr);
    // Restored before the first check, so nothing the test framework writes to a file meets the
    // small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text,
              "Frame file save error.\n\n" + path + ": cannot be written: File too large");
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_TRUE(doc.document.working == before);
    EXPECT_TRUE(IsModified(doc));
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}
#endif

// Saving a document opened through a symbolic link updates the linked file.
TEST_F(FrameFileTest, SaveThroughALinkKeepsTheLink) {
#ifdef _WIN32
    // GCC 12's libstdc++ on mingw makes no symbolic links (create_symlink
    // throws "Function not implemented").
    GTEST_SKIP() << "no symbolic links in this standard library";
#endif
    std::filesystem::create_directory(dir.File("real"));
    const std::string real = dir.File("real/doc.frm");
    WriteAll(real, std::vector<uint8_t>(kImageSize, 0));
    const std::string link = dir.File("doc.frm");
    // A relative target is resolved from the folder of the link, not from the current one.
    std::filesystem::create_symlink("real/doc.frm", link);

    Name(link);
    doc.document.working.SetU8(doc::kStation, 7);
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    // Renaming a new file over the path itself would have turned the link into a plain file and
    // left real/doc.frm with its zeros.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<uint8_t> bytes = ReadAll(real);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kImageSize));
    EXPECT_EQ(bytes[doc::kStation], 7);
    // The saved file is the one entry in the target's folder, so no temporary file stayed there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(FrameFileTest, RefusedImmediateResponseWritesNothing) {
    std::string path = dir.File("ir.frm");
    Name(path);
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    std::vector<uint8_t> old = ReadAll(path);
    FrameRecord r = Named(2, "A");
    // No frame is called NOPE, so the save is refused; the old bytes and the copy of the working
    // image show that neither file nor document was touched.
    r.SetImmediateResponse("NOPE");
    SetFrame(2, r);
    Image before = doc.document.working;
    EXPECT_FALSE(WriteFrameFile(doc, portIndex, shell, nullptr));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Frame for immediate reponse frame is not defined.");
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_TRUE(doc.document.working == before);
}

TEST_F(FrameFileTest, SuccessfulSaveComputesTheLinksAndCommits) {
    FrameRecord r = Named(4, "F4");
    test::SetSegment(r, 3, SegmentType::ConstAscii, "AB", 2);
    SetFrame(4, r);
    std::string path = dir.File("ok.frm");
    Name(path);
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_FALSE(IsModified(doc));
    // The length word is two less than the image: 4 + 72 + 38 = 114 bytes give 112.
    EXPECT_EQ(doc.document.working.U16(doc::kImageLength), 4 + 72 + 38 - 2);
    EXPECT_EQ(doc.document.working.U16(doc::kFrameCountField), 1);
    EXPECT_EQ(Frame(4).SegmentCount(), 1);
    // Slot 3 gets its own index as number in place of 999, although it is the frame's one segment.
    EXPECT_EQ(Frame(4).SegmentNumber(3), 3);
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 24100u);
    // The comparison holds just for a port that is stored as the plain channel code, since a
    // factor would change the first two bytes.
    EXPECT_EQ(std::memcmp(bytes.data(), doc.document.working.data(), 24100), 0);
}

TEST_F(FrameFileTest, NormaliseSegmentsRepairsOnOpen) {
    FrameRecord r = Named(1, "N");
    // ASCII constant of 32 characters without terminator.
    r.SetSegmentType(0, SegmentType::ConstAscii);
    // Fills the whole 32-byte field, so no terminator is left and the repair has to cut the text
    // to 31.
    std::memset(r.SegmentData(0), 'A', 32);
    r.SetSegmentSize(0, 32);
    // ASCII constant whose size disagrees with its text.
    test::SetSegment(r, 1, SegmentType::ConstAscii, "HELLO", 9);
    // A hex constant keeps its size; an unterminated array is cut as well.
    test::SetSegment(r, 2, SegmentType::ConstHex, "\x01\x02", 7);
    r.SetSegmentType(3, SegmentType::ArrayConvert);
    std::memset(r.SegmentData(3), 'S', 32);
    r.SetSegmentSize(3, 100);
    SetFrame(1, r);
    // The file below is written straight from the reference image, so the damaged frame has to be
    // committed there first.
    Commit(doc);
    std::string path = dir.File("norm.frm");
    Name(path);
    // Write the reference image as it is, then open it.
    WriteAll(path, std::vector<uint8_t>(doc.document.reference.data(),
                                        doc.document.reference.data() + 24100));
    ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
    Revert(doc);
    FrameRecord n = Frame(1);
    EXPECT_EQ(n.SegmentText(0), std::string(31, 'A'));
    EXPECT_EQ(n.SegmentSize(0), 31);
    // The size follows the text for an ASCII constant, 9 becoming 5 for HELLO, while a hex
    // constant's is taken as stored.
    EXPECT_EQ(n.SegmentSize(1), 5);
    EXPECT_EQ(n.SegmentSize(2), 7);
    EXPECT_EQ(n.SegmentText(3), std::string(31, 'S'));
    EXPECT_EQ(n.SegmentSize(3), 31);
    // The repair changes the working image and not the reference, so a damaged file counts as
    // modified right after it is opened.
    EXPECT_TRUE(IsModified(doc));
}

TEST_F(FrameFileTest, ClearFrameKeepsTheMeaninglessBytes) {
    FrameRecord r = Named(7, "BCCFRAME");
    r.SetDirection(2);
    r.SetHeader({0x02, 0x41, 0x42, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    r.SetTail({0x03, BccMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    BccSettings bcc = r.Bcc();
    bcc.rule = 5;
    bcc.maskOperator = 3;
    bcc.maskValue = 0x12;
    r.SetBcc(bcc);
    r.SetImmediateResponse("BCCFRAME");
    test::SetSegment(r, 0, SegmentType::ArrayNone, "RD1", 4);
    SetFrame(7, r);
    ClearFrame(doc, 7);
    FrameRecord c = Frame(7);
    EXPECT_EQ(c.Direction(), 1);
    EXPECT_FALSE(c.IsDefined());
    EXPECT_EQ(c.Header()[0], EndMarker);
    // The list ends at the first marker, so 0x41 behind it no longer means anything and stays in
    // place. The tail is filled with markers throughout.
    EXPECT_EQ(c.Header()[1], 0x41);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c.Tail()[i], EndMarker);
    // Of the BCC settings checked here the rule returns to 1; mask operator and value keep what
    // they held.
    EXPECT_EQ(c.Bcc().rule, 1);
    EXPECT_EQ(c.Bcc().maskOperator, 3);
    EXPECT_EQ(c.Bcc().maskValue, 0x12);
    EXPECT_EQ(c.ImmediateResponse(), "");
    EXPECT_EQ(c.SegmentNumber(0), 999);
    EXPECT_EQ(c.SegmentTypeCode(0), 0);
    EXPECT_EQ(c.SegmentText(0), "");
}

TEST(DocumentCaption, UntitledNamedAndCut) {
    DocumentName name;
    EXPECT_EQ(DocumentCaption(name, "Frame Editor"), "Frame Editor (untitled.frm)");
    name.SetPath("/home/u/a.frm");
    EXPECT_EQ(DocumentCaption(name, "Read"), "Read (/home/u/a.frm)");
    name.SetPath("/" + std::string(258, 'x'));
    std::string caption = DocumentCaption(name, "Frame Editor");
    // "Frame Editor (" takes 14 of the 259 characters, which leaves 245 for the path; the rest of
    // it and the closing bracket are cut.
    EXPECT_EQ(caption.size(), 259u);
    EXPECT_EQ(caption.substr(0, 15), "Frame Editor (/");
    // A title alone (from the history file) is not untitled.
    DocumentName titled;
    titled.title[0] = 'T';
    EXPECT_EQ(DocumentCaption(titled, "Frame Editor"), "Frame Editor ()");
}

#ifndef _WIN32
// Where fedt_his.dat and frame.dwn go, by the program's folder: its own only
// when it is the user's and writable and not a folder programs are installed in.
TEST(ProgramFolder, TheProgramsFolderOnlyWhenItIsTheUsersOwn) {
    test::TempDir dir;
    const std::string user = dir.File("user/data");
    std::filesystem::create_directories(dir.File("build"));
    std::filesystem::create_directories(dir.File("theirs"));
    std::filesystem::create_directories(dir.File("readonly"));
    std::filesystem::permissions(dir.File("readonly"), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
    test::DocumentFixture::WriteAll(dir.File("notafolder"), {1});
    // The path's text says nothing of /usr/bin, so the folder can be told apart only by resolving
    // the link.
    std::filesystem::create_directory_symlink("/usr/bin", dir.File("bin-link"));
    // An install into ~/.local (cmake --install --prefix ~/.local).
    std::filesystem::create_directories(dir.File("home/.local/bin"));
    std::filesystem::create_directories(dir.File("home/tools"));
    const char* home = std::getenv("HOME");
    // Copied, because the pointer from getenv may not survive the setenv that follows.
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", dir.File("home").c_str(), 1);
    const bool root = ::geteuid() == 0;
    // Another user's folder needs root to make; a read-only one is writable for root.
    const bool theirs = root && ::chown(dir.File("theirs").c_str(), 65534, 65534) == 0;

    struct Case {
        const char* what;
        std::string programFolder;
        bool inProgramFolder;
        // False skips a case that the current user cannot set up or for whom the folder would be
        // writable after all.
        bool applies = true;
    } cases[] = {
        {"a build folder", dir.File("build"), true},
        {"/usr/bin", "/usr/bin", false},
        {"/usr/local/bin", "/usr/local/bin", false},
        {"/opt", "/opt", false},
        {"a link to /usr/bin", dir.File("bin-link"), false},
        {"~/.local/bin", dir.File("home/.local/bin"), false},
        {"another folder of the home", dir.File("home/tools"), true},
        {"another user's folder", dir.File("theirs"), false, theirs},
        {"a folder without write permission", dir.File("readonly"), false, !root},
        {"not a folder", dir.File("notafolder"), false},
        {"a folder that does not exist", dir.File("gone"), false},
        {"no program folder", "", false},
    };
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        ProgramFolders folders{c.programFolder, user};
        const std::string expected =
            (std::filesystem::path(c.inProgramFolder ? c.programFolder : user) / "fedt_his.dat")
                .string();
        EXPECT_EQ(ProgramFolderPath(folders, "fedt_his.dat"), expected) << c.what;
        EXPECT_EQ(ProgramFolderTakesFiles(c.programFolder), c.inProgramFolder) << c.what;
    }
    // The user's folder is made when it is first needed.
    EXPECT_TRUE(std::filesystem::is_directory(user));
    // Without a user's folder the program's is all there is.
    EXPECT_EQ(ProgramFolderPath({"/usr/bin", ""}, "frame.dwn"), "/usr/bin/frame.dwn");
    std::filesystem::permissions(dir.File("readonly"), std::filesystem::perms::owner_all);
    // HOME belongs to the whole process, so later tests need it back, unset again if it was unset.
    if (home)
        ::setenv("HOME", oldHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}
// Anyone who can write the program's folder can plant links there: the
// write probe and the program's own files (history, frame.dwn) never follow
// one to another file. A link of their name is not read, and the save
// replaces it with the file.
TEST_F(FrameFileTest, PlantedLinksNeverLeadTheProgramsFilesElsewhere) {
    namespace fs = std::filesystem;
    const std::string victim = dir.File("victim");
    const std::vector<uint8_t> precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
    WriteAll(victim, precious);
    const std::string program = dir.File("program");
    fs::create_directory(program);
    doc.folders.programFolder = program;
    for (const char* name : {".velk-write-probe", "fedt_his.dat", "frame.dwn"})
        fs::create_symlink(victim, program + "/" + name);

    EXPECT_TRUE(ProgramFolderTakesFiles(program));
    EXPECT_TRUE(fs::is_symlink(program + "/.velk-write-probe")) << "the probe has its own name";

    // The victim is not read as history, and not overwritten by it.
    Name("/some/where/doc.frm");
    // The link makes reading fail, and a failed read clears the name, which is why it is set again
    // before writing.
    EXPECT_FALSE(ReadHistoryFile(doc));
    EXPECT_TRUE(doc.documentName.IsUntitled());
    Name("/some/where/doc.frm");
    ASSERT_TRUE(WriteHistoryFile(doc));
    EXPECT_FALSE(fs::is_symlink(program + "/fedt_his.dat"));
    EXPECT_EQ(fs::file_size(program + "/fedt_his.dat"), 772u);
    doc.documentName.Clear();
    ASSERT_TRUE(ReadHistoryFile(doc));
    EXPECT_EQ(doc.documentName.Path(), "/some/where/doc.frm");

    Named(0, "F");
    ASSERT_TRUE(BuildDownloadImage(doc, shell, nullptr));
    EXPECT_FALSE(fs::is_symlink(program + "/frame.dwn"));
    EXPECT_EQ(ReadAll(victim), precious);
    // symlink_status looks at the link itself; status would report the file it points to.
    EXPECT_EQ(fs::symlink_status(program + "/.velk-write-probe").type(), fs::file_type::symlink);

    // A hard link is replaced the same way: the other name keeps its bytes.
    const std::string other = dir.File("other");
    WriteAll(other, precious);
    fs::remove(program + "/fedt_his.dat");
    fs::create_hard_link(other, program + "/fedt_his.dat");
    ASSERT_TRUE(WriteHistoryFile(doc));
    EXPECT_EQ(ReadAll(other), precious);
    // Writing into the shared file would have kept the count at 2 and changed the bytes of the
    // other name. A count of 1 shows the history name now belongs to a new file.
    EXPECT_EQ(fs::hard_link_count(other), 1u);
    // Nothing of the probe is left beside the program's files.
    for (const auto& e : fs::directory_iterator(program))
        EXPECT_EQ(e.path().filename().string().rfind(".velk-write-probe-", 0), std::string::npos)
            << e.path();
}
#else
TEST(ProgramFolder, FallsBackToTheUserFolderAndCreatesIt) {
    test::TempDir dir;
    ProgramFolders folders{dir.path().string(), dir.File("user/data")};
    // As paths: on Windows the joins put a backslash where these have a slash.
    EXPECT_EQ(PathFromUtf8(ProgramFolderPath(folders, "frame.dwn")),
              PathFromUtf8(dir.File("frame.dwn")));
    // While the program's folder takes files, the user's is not created.
    EXPECT_FALSE(std::filesystem::exists(dir.File("user")));
    // The write test leaves nothing of its own.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".velk-write-probe", 0), std::string::npos)
            << e.path();
    // A program folder that cannot take files (here: not a folder at all).
    test::DocumentFixture::WriteAll(dir.File("notafolder"), {1});
    // A plain file in place of a folder cannot hold files, which forces the fallback and with it
    // the creation of the user's folder.
    folders.programFolder = dir.File("notafolder");
    EXPECT_EQ(PathFromUtf8(ProgramFolderPath(folders, "fedt_his.dat")),
              PathFromUtf8(dir.File("user/data/fedt_his.dat")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("user/data")));
}
#endif

TEST_F(FrameFileTest, HistoryFileRoundTripAndDamage) {
    Name("/some/where/doc.frm");
    std::strcpy(doc.documentName.title.data(), "doc");
    ASSERT_TRUE(WriteHistoryFile(doc));
    std::string path = dir.File("fedt_his.dat");
    std::vector<uint8_t> bytes = ReadAll(path);
    // 260 bytes of path and 512 of title make 772, which is why the title is looked for at offset
    // 260.
    ASSERT_EQ(bytes.size(), 772u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), "/some/where/doc.frm");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data() + 260)), "doc");

    doc.documentName.Clear();
    ASSERT_TRUE(ReadHistoryFile(doc));
    EXPECT_EQ(doc.documentName.Path(), "/some/where/doc.frm");

    // Unterminated garbage comes back terminated.
    WriteAll(path, std::vector<uint8_t>(900, 'z'));
    // The 900 bytes are more than the 772 of a record; the surplus is ignored, and the last byte
    // of either field becomes the terminator, leaving 259 and 511 characters.
    ASSERT_TRUE(ReadHistoryFile(doc));
    EXPECT_EQ(doc.documentName.Path(), std::string(259, 'z'));
    EXPECT_EQ(std::strlen(doc.documentName.title.data()), 511u);

    std::filesystem::remove(path);
    // A missing file clears the name that the previous read left.
    EXPECT_FALSE(ReadHistoryFile(doc));
    EXPECT_TRUE(doc.documentName.IsUntitled());
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

class FrameFileChangedOnDiskTest : public ::testing::Test, public test::DocumentFixture {};

// Another program saves the open document's file: Save asks before replacing
// it; No keeps the document open and unsaved, the file as the other program
// left it; Yes saves. A document saved or read since is not asked about.
TEST_F(FrameFileChangedOnDiskTest, SaveAsksBeforeReplacingAFileChangedOnDisk) {
    const std::string path = dir.File("shared.frm");
    doc.documentName.SetPath(path);
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
    Revert(doc);
    Named(1, "MINE");
    // Saved twice without anyone else: no question.
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    Named(2, "MINE TOO");
    ASSERT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_TRUE(shell.boxes.empty());

    // Another program's frame 5, saved by rename.
    Image theirs = doc.document.working;
    FrameRecord r = FrameRecord::From(theirs, 5);
    r.SetName("THEIRS");
    r.StoreTo(theirs, 5);
    // Written under another name and then renamed over the path, so the path leads to a different
    // file than the one this document saved.
    ASSERT_TRUE(WriteFileReplacing(dir.File("x"), theirs.data(), kImageSize));
    std::filesystem::rename(dir.File("x"), path);
    const std::vector<uint8_t> onDisk = ReadAll(path);

    Named(3, "LATER");
    // Queued before the save, since the question is answered while WriteFrameFile runs.
    shell.answers.push_back(platform::Answer::No);
    EXPECT_FALSE(WriteFrameFile(doc, portIndex, shell, nullptr));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text,
              path + " has changed on disk since it was read.\nOverwrite it?");
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(ReadAll(path), onDisk);
    EXPECT_TRUE(IsModified(doc));

    shell.boxes.clear();
    // Answering No left the file counted as changed, so this attempt asks again and one box is
    // expected here too.
    shell.answers.push_back(platform::Answer::Yes);
    EXPECT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_EQ(shell.boxes.size(), 1u);
    EXPECT_FALSE(IsModified(doc));
    // Read into an image of its own, which leaves the open document alone.
    Image back;
    int32_t index = 0;
    ASSERT_TRUE(ReadFrameFileInto(path, back, index, shell, nullptr));
    EXPECT_EQ(FrameRecord::From(back, 3).Name(), "LATER");
    // Yes replaces the whole file with this document; the other program's frame 5 is not merged
    // and is lost.
    EXPECT_EQ(FrameRecord::From(back, 5).Name(), "");

    // Reading the file again makes what is there the file as read.
    WriteFileReplacing(path, theirs.data(), kImageSize);
    ASSERT_TRUE(ReadFrameFile(doc, portIndex, shell, nullptr));
    Revert(doc);
    shell.boxes.clear();
    EXPECT_TRUE(WriteFrameFile(doc, portIndex, shell, nullptr));
    EXPECT_TRUE(shell.boxes.empty());
}

}  // namespace
}  // namespace velk
