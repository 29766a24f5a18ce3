// What the safe save costs: WriteFrameFile (temporary file renamed over the
// old one, after its check and links) against writing the 24100 bytes in
// place; and the time of the largest document through velk-frame's JSON
// export and import.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/console_shell.h"
#include "document/frame_checks.h"
#include "document/frame_file.h"
#include "document/frame_json.h"
#include "document/frame_record.h"

namespace {

using namespace velk;
using Clock = std::chrono::steady_clock;

// The means are still in clock ticks; this turns them into fractional microseconds for printing.
double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// 64 frames of 8 segments, each through the editor's checks.
Image LargestDocument() {
    Image image;
    // Start from defaults, so that a frame whose record is refused below still holds valid default
    // content.
    ResetToDefaults(image);
    for (int n = 0; n < kFrameCount; ++n) {
        FrameEditorInput in;
        in.name = "FRAME" + std::to_string(n);
        in.directionSelection = 0;
        in.header = "[STX][A]";
        in.tail = "[ETX][BCC]";
        // The BCC state comes from the record already in slot n, here a default one, as the input
        // needs a full set of settings.
        in.bcc = EditorBccState::FromSettings(FrameRecord::From(image, n).Bcc());
        for (int k = 0; k < kSegmentCount; ++k) {
            SegmentInput& s = in.segments[k];
            s.typeList = kTypeListConst;
            s.firstOption = false;
            s.secondOption = true;
            s.data = "SEG" + std::to_string(k);
        }
        Checked<FrameRecord> record = BuildFrameRecord(in);
        if (record)
            record->StoreTo(image, n);
    }
    return image;
}

}  // namespace

int main() {
    // Shell output collects here and is printed only if the import fails, so it does not disturb
    // the timing report.
    std::ostringstream sink;
    cli::ConsoleShell shell(sink);
    Image image = LargestDocument();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "velk-frame-file-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.frm").string();
    constexpr int kRounds = 300;

    auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        // The stream is destroyed at the end of each round, so the measured time includes opening,
        // truncating, writing and closing.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), kImageSize);
    }
    auto inPlace = (Clock::now() - t0) / kRounds;

    t0 = Clock::now();
    // Runs after the in-place loop on purpose: the file exists by then, so even the first round
    // replaces an old file.
    for (int i = 0; i < kRounds; ++i)
        WriteFrameFileFrom(path, image, 0, shell, nullptr);
    auto safe = (Clock::now() - t0) / kRounds;

    Json exported;
    t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        exported = ExportDocument(image, 0);
    auto exportTime = (Clock::now() - t0) / kRounds;
    // Dumped outside the timed loops, so neither figure includes the cost of making the text.
    const std::string text = DumpJson(exported);

    Image back;
    int32_t port = 0;
    t0 = Clock::now();
    bool ok = true;
    for (int i = 0; i < kRounds; ++i) {
        std::optional<Json> parsed = ParseJson(text, nullptr);
        // The test on parsed guards the dereference. After one failure ok stays false and the
        // later rounds only parse, so the import time means something only when ok is true at the
        // end.
        ok = ok && parsed && ImportDocument(*parsed, back, port).ok;
    }
    auto importTime = (Clock::now() - t0) / kRounds;

    std::printf("frame file, 24100 bytes, mean of %d writes\n", kRounds);
    std::printf("  in place:               %8.1f us\n", Micros(inPlace));
    // A ratio of 2.00 means that the safe save takes twice as long as writing in place.
    std::printf("  temporary file, rename: %8.1f us  (ratio %.2f)\n", Micros(safe),
                Micros(safe) / Micros(inPlace));
    std::printf("largest document (64 frames x 8 segments), JSON %zu bytes\n", text.size());
    std::printf("  export:                 %8.1f us\n", Micros(exportTime));
    std::printf("  parse and import:       %8.1f us%s\n", Micros(importTime),
                ok ? "" : "  (import refused!)");
    if (!ok) {
        std::optional<Json> parsed = ParseJson(text, nullptr);
        std::fprintf(stderr, "%s%s\n", sink.str().c_str(),
                     ImportDocument(*parsed, back, port).error.c_str());
    }
    std::filesystem::remove_all(dir);
    // A refused import fails the program, so a script can notice it without reading the output.
    return ok ? 0 : 1;
}
