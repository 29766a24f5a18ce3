// export | import | export is a fixed point for every document import takes,
// and the re-imported document gives the very same download image.

#include <gtest/gtest.h>

#include <random>

#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_json.h"
#include "document/frame_record.h"
#include "document/notation.h"

namespace velk {
namespace {

// Pairs the verdict of an import with the image and port that ImportDocument fills through
// references. The tests read the image and port only after result.ok has been seen to hold.
struct Imported {
    ImportResult result;
    Image image;
    int32_t port = 0;
};

Imported Import(const Json& doc) {
    Imported out;
    out.result = ImportDocument(doc, out.image, out.port);
    return out;
}

// Takes the image by value, so ComputeImageLinks works on a copy. The caller's image stays as
// import left it, which the later whole-image comparison relies on.
std::vector<uint8_t> Dwn(Image image) {
    ComputeImageLinks(image);
    return DownloadImageBytes(image);
}

// The literals here hold single Latin-1 bytes such as E9, which is not UTF-8 by itself. Converting
// first turns E9 into C3 A9, so the Json value holds proper text.
Json Str(const std::string& latin1) {
    return Json(Latin1ToUtf8(latin1));
}

// Documents as a user or a script could write them, rich in the texts the
// notation and the BCC fields cannot keep as written.
class Generator {
  public:
    // A fixed seed gives the same run of documents every time, so a failing round can be repeated.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Builds one document with frames in rising index order. Optional keys are left out at random,
    // so import also meets frames without them.
    Json Document() {
        Json doc = Json::object();
        doc["format"] = Json("velk-frame");
        doc["version"] = Json(1);
        doc["portIndex"] = Json(Pick<int>({0, 1, 2, 3, 7, 15}));
        Json frames = Json::array();
        std::vector<std::string> names;
        // Starts at 0 to 39 and steps by 1 to 40, so no index comes twice and none reaches
        // kFrameCount. A start of 5 followed by a draw of 0 gives index 6 next.
        for (int n = Below(40); n < kFrameCount; n += 1 + Below(40)) {
            Json f = Json::object();
            // The fixed names can come up in several frames, while the one built from n is unique
            // in the document.
            std::string name =
                Pick<std::string>({"POLL", "ANS", "A", "b", "F" + std::to_string(n)});
            names.push_back(name);
            f["index"] = Json(n);
            f["name"] = Str(name);
            const bool send = Below(2);
            // Both spellings of a direction are drawn, the word and the number.
            f["direction"] =
                send ? Pick<Json>({Json("Send"), Json(1)}) : Pick<Json>({Json("Receive"), Json(2)});
            if (Below(3))
                f["header"] = Str(Items(7, false));
            if (Below(4))
                f["tail"] = Str(Items(8, true));
            f["segments"] = Segments(send ? "SD" : "RD");
            if (Below(3))
                f["bcc"] = Bcc();
            // The name comes from the frames built so far, this one included, so a frame may name
            // itself but does not point at a name that only a later frame has.
            if (Below(4) == 0 && !names.empty())
                f["immediateResponse"] = Str(names[Below(static_cast<int>(names.size()))]);
            frames.push_back(std::move(f));
        }
        doc["frames"] = std::move(frames);
        return doc;
    }

  private:
    // Gives 0 to n - 1, and n must be above 0 because of the modulo. Used as a condition it holds
    // n - 1 times out of n, so Below(4) is true for about three draws in four.
    int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    // T is named at the call because a list of literals would otherwise be deduced as const char*.
    // The chosen element is returned as a copy, since the list lives only until the end of the
    // calling expression. The list must not be empty.
    template <typename T>
    T Pick(std::initializer_list<T> list) {
        return *(list.begin() + Below(static_cast<int>(list.size())));
    }

    // Joins 0 to most + 1 items, each from kBad with a chance of 1 in 12. Eight items in a row all
    // come from kGood about half the time, which keeps both accepted and refused documents
    // frequent.
    std::string Items(int most, bool tail) {
        static const char* const kGood[] = {"[STX]", "[ETX]",  "[stx]",  "[A]",   "[a]",
                                            "[DEL]", "[\xB0]", "[\xFE]", "[bcc]", "[CR][LF]"};
        static const char* const kBad[] = {"[[]",  "[]]",  "[]",     "[XX]", "[FOO]", "[\xFD]", "x",
                                           "BCC]", "ETX]", "[ST[X]", "]",    "[",     "[\x02]"};
        std::string out;
        const int n = Below(most + 2);
        for (int i = 0; i < n; ++i)
            out += Below(12) ? kGood[Below(static_cast<int>(std::size(kGood)))]
                             : kBad[Below(static_cast<int>(std::size(kBad)))];
        if (tail && Below(2))
            out += "[BCC]";
        // The cut comes last, so it can split an item or take off the [BCC] just added.
        return out.substr(0, kMaxHeadTailText);
    }

    // Slots rise from 1 to 8 and each is filled one time in four, so gaps and empty lists both
    // occur.
    Json Segments(const std::string& prefix) {
        Json segs = Json::array();
        int arrays = 1;
        for (int slot = 1; slot <= 8; ++slot) {
            if (Below(4))
                continue;
            Json s = Json::object();
            s["slot"] = Json(slot);
            // At most four array segments are made. After the fourth, arrays is 5 and Below(2)
            // leaves only the two constant kinds.
            switch (arrays > 4 ? Below(2) : Below(4)) {
                case 0:
                    s["type"] = Json("ConstAscii");
                    s["text"] = Str(Pick<std::string>({"AB", "x", "HELLO", "\xE9t\xE9", "a]b["}));
                    break;
                case 1:
                    s["type"] = Json("ConstHex");
                    s["hex"] = Json(Below(8) ? Pick<std::string>({"0A1B", "7f01", "FF"})
                                             : Pick<std::string>({"00", "ABC"}));
                    break;
                default:
                    s["type"] = Json(Below(2) ? "ArrayConvert" : "ArrayNone");
                    // The counter moves only when an array is written, so names run without gaps:
                    // arrays in slots 2 and 7 become SD1 and SD2.
                    s["name"] = Json(prefix + std::to_string(arrays++));
                    s["size"] = Json(Below(20));
                    break;
            }
            segs.push_back(std::move(s));
        }
        return segs;
    }

    Json Bcc() {
        Json b = Json::object();
        b["rule"] = Pick<Json>({Json("Default"), Json("SUM 1"), Json("SUM 2"), Json("XOR 2"),
                                Json("2'S COMPLEMENT"), Json(0), Json(9)});
        // The value 3 is refused only in company: the table further down shows it refused with
        // [BCC] in the tail and accepted without.
        b["dataType"] = Below(8) ? Pick<Json>({Json("ASCII"), Json("Hex"), Json(1)})
                                 : Pick<Json>({Json(3), Json(0)});
        b["range"] = Json(Below(6) ? Pick<std::string>({"H[1]~T[0]", "H[2]~T[3]", "X[2]~Y[9]", ""})
                                   : Pick<std::string>({"H[300]~T[0]", "H(1)", "H[3]~T[BCC-1]"}));
        b["mask"] = Json(Below(6) ? Pick<std::string>({"&ff", "^7F", "", "|0"})
                                  : Pick<std::string>({"FF", "&123", "&0f"}));
        return b;
    }

    // Every draw advances this state, so one Generator must serve all rounds. A new one with the
    // same seed would repeat the first document.
    std::mt19937 rng_;
};

TEST(FrameJsonFixedPoint, ExportImportExportOfEveryAcceptedDocument) {
    Generator gen(1234);
    // Refused documents skip all the checks, so an import that refused everything would pass if
    // these counts had no lower bounds.
    int accepted = 0, refused = 0;
    for (int round = 0; round < 8000; ++round) {
        const Json original = gen.Document();
        Imported first = Import(original);
        if (!first.result.ok) {
            ++refused;
            continue;
        }
        ++accepted;
        const Json exported = ExportDocument(first.image, first.port);
        Imported second = Import(exported);
        ASSERT_TRUE(second.result.ok) << second.result.error << "\n" << DumpJson(exported);
        // Compared with the first export and not with the original, because a document may spell
        // one value in several ways, such as direction 1 or "Send".
        ASSERT_EQ(DumpJson(ExportDocument(second.image, second.port)), DumpJson(exported))
            << DumpJson(original);
        ASSERT_EQ(Dwn(first.image), Dwn(second.image)) << DumpJson(original);
        ASSERT_TRUE(first.image == second.image) << DumpJson(original);
    }
    // Both sides of the property are exercised.
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 300);
}

// The cases that came back changed before, each refused or kept as written.
TEST(FrameJsonFixedPoint, TextsImportWouldChangeAreRefused) {
    // Wraps the members of a single frame that already has index 0 and the name "F".
    auto doc = [](const std::string& frame) {
        return R"({"format": "velk-frame", "version": 1, "frames": [{"index": 0, "name": "F", )" +
               frame + "}]}";
    };
    struct Case {
        // A text that contains a parenthesis followed by a quote, as "H(1)" does, needs the raw
        // string delimiter j, or the literal would end there.
        std::string frame;
        std::string error;  // empty: accepted
    } cases[] = {
        {R"("tail": "BCC]", "bcc": {"rule": "SUM 2", "range": ""})",
         "frame 0 \"F\": Computer Link: BCC range is not defined."},
        {R"("tail": "[XX][ETX][BCC]")",
         "frame 0: \"tail\" \"[XX][ETX][BCC]\" would be kept as \"[ETX][BCC]\""},
        {R"("tail": "[[][]][ETX]")",
         "frame 0: \"tail\" \"[[][]][ETX]\" would be kept as \"[ETX]\""},
        {R"("header": "[STX] [A]")",
         "frame 0: \"header\" \"[STX] [A]\" would be kept as \"[STX][A]\""},
        {R"("tail": "[ETX][BCC]", "bcc": {"rule": "SUM 1", "dataType": 3})",
         "frame 0 bcc: \"dataType\" must be \"ASCII\" or \"Hex\" when the tail holds [BCC]"},
        {R"("tail": "[ETX]", "bcc": {"rule": "SUM 1", "dataType": 3})", ""},
        {R"j("bcc": {"rule": "SUM 2", "range": "H(1)"})j",
         "frame 0 bcc: \"range\" \"H(1)\" would be kept as \"H[1]~\""},
        {R"("bcc": {"rule": "SUM 2", "mask": "FF"})",
         "frame 0 bcc: \"mask\" \"FF\" would be kept as \"|f\""},
        {R"("name": "A\u0000B")", "frame 0: \"name\" holds the character U+0000"},
        {R"("tail": "[etx][bcc]", "header": "[stx]", "bcc": {"mask": "^7F"})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        std::string text = doc(c.frame);
        // A case with its own name gets a wrapper without one, since ParseJson refuses a duplicate
        // key before import could see it.
        if (c.frame.find("\"name\"") != std::string::npos)
            text = R"({"format": "velk-frame", "version": 1, "frames": [{"index": 0, )" + c.frame +
                   "}]}";
        JsonError e;
        std::optional<Json> j = ParseJson(text, &e);
        // The text must parse, so that the refusal checked below comes from import and not from
        // the reader.
        ASSERT_TRUE(j) << e.message;
        Imported r = Import(*j);
        EXPECT_EQ(r.result.ok, c.error.empty());
        EXPECT_EQ(r.result.error, c.error);
    }
}

// A stored tail 5B 5D 03 exports as text that no longer means those bytes;
// import refuses it instead of keeping [ETX] alone.
TEST(FrameJsonFixedPoint, UnwritableBytesAreRefusedOnTheWayBack) {
    Image image;
    ResetToDefaults(image);
    FrameRecord r = FrameRecord::From(image, 4);
    r.SetName("T");
    // Set through the record because import refuses this text. 5B is written as "[[]", 5D as "[]]"
    // and 03 as "[ETX]", and end markers fill the other five of the eight bytes.
    r.SetTail({0x5B, 0x5D, 0x03, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    r.StoreTo(image, 4);
    const Json exported = ExportDocument(image, 0);
    Imported back = Import(exported);
    EXPECT_FALSE(back.result.ok);
    EXPECT_EQ(back.result.error, "frame 4: \"tail\" \"[[][]][ETX]\" would be kept as \"[ETX]\"");
}

}  // namespace
}  // namespace velk
