#include "cli/offline_commands.h"

#include <ostream>

#include "cli/frame_json.h"
#include "cli/json.h"
#include "cli/match_command.h"
#include "document/download_image.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"

namespace velk::cli {

namespace {

struct Command {
    const char* name;
    size_t operands;
    const char* usage;
};

constexpr Command kCommands[] = {
    {"new", 1, "new OUT.frm"},          {"show", 1, "show FILE.frm"},
    {"export", 1, "export FILE.frm"},   {"import", 2, "import IN.json OUT.frm"},
    {"dwn", 2, "dwn FILE.frm OUT.dwn"}, {"diff", 2, "diff A.frm B.frm"},
};

// A frame file as the editor opens it: read, then normalised.
bool OpenFrameFile(const std::string& path, Image& image, int32_t& portIndex,
                   platform::Shell& shell) {
    ResetToDefaults(image);
    portIndex = 0;
    if (!ReadFrameFileInto(path, image, portIndex, shell, nullptr))
        return false;
    NormaliseSegments(image);
    return true;
}

// The editor's save message says neither the file nor why; this line does.
bool SaveFailed(const std::string& path, const std::string& reason, std::ostream& err) {
    if (!reason.empty())
        err << "velk-frame: " << path << ": " << reason << "\n";
    return false;
}

bool SaveFrameFile(const std::string& path, Image& image, int32_t portIndex, ConsoleShell& shell,
                   std::ostream& err) {
    std::string reason;
    if (WriteFrameFileFrom(path, image, portIndex, shell, nullptr, &reason))
        return true;
    return SaveFailed(path, reason, err);
}

bool New(const std::string& out, ConsoleShell& shell, std::ostream& err) {
    Image image;
    ResetToDefaults(image);
    return SaveFrameFile(out, image, 0, shell, err);
}

void Line(std::ostream& out, const char* label, const std::string& value) {
    out << label << value << "\n";
}

bool Show(const std::string& path, ConsoleShell& shell, std::ostream& out) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell))
        return false;
    BasicParameterTexts t = DescribeBasicParameters(image);
    Line(out, "Channel: ", t.channel);
    Line(out, "Station: ", t.station);
    Line(out, "Type: ", t.lineType);
    Line(out, "Init Command: ", t.initCommand + (t.initCommandEnabled ? "" : " (disabled)"));
    Line(out, "Baudrate: ", t.baudrate);
    Line(out, "Data Bit: ", t.dataBit);
    Line(out, "Parity: ", t.parity);
    Line(out, "Stop Bit: ", t.stopBit);
    Line(out, "Monitor Entry: ", t.monitorEntry);
    Line(out, "Response Waiting Time: ", t.responseWait);
    Line(out, "Delay Time: ", t.delayTime);
    Line(out, "Waiting Time between Chars: ", t.charWait);
    const FrameInfoTexts blank = BlankFrameInfo();
    for (int n = 0; n < kFrameCount; ++n) {
        if (!FrameRecord::From(image, n).IsDefined())
            continue;
        FrameInfoTexts f = DescribeFrame(image, n);
        out << FrameListLine(image, n) << "\n";
        out << "  " << f.txRx << "\n";
        out << "  " << f.header << "\n";
        for (const std::string& s : f.segments)
            out << "  " << s << "\n";
        out << "  " << f.tailer << "\n";
        // A rule without a name leaves the label as the panel last showed it.
        out << "  " << f.bcc.value_or(*blank.bcc) << "\n";
    }
    return true;
}

bool Export(const std::string& path, ConsoleShell& shell, std::ostream& out) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell))
        return false;
    out << ExportDocument(image, portIndex).Dump();
    return true;
}

bool Import(const std::string& in, const std::string& outPath, ConsoleShell& shell,
            std::ostream& err) {
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(in, 16 * 1024 * 1024 + 1);
    if (!bytes) {
        err << "velk-frame: " << in << ": cannot be read\n";
        return false;
    }
    if (bytes->size() > 16 * 1024 * 1024) {
        err << "velk-frame: " << in << ": larger than 16 MiB\n";
        return false;
    }
    JsonError jsonError;
    std::optional<Json> doc = ParseJson(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &jsonError);
    if (!doc) {
        err << "velk-frame: " << in << ":" << jsonError.line << ":" << jsonError.column << ": "
            << jsonError.message << "\n";
        return false;
    }
    Image image;
    int32_t portIndex = 0;
    ImportResult r = ImportDocument(*doc, image, portIndex, shell);
    if (!r.ok) {
        err << "velk-frame: " << in << ": " << r.error << "\n";
        return false;
    }
    return SaveFrameFile(outPath, image, portIndex, shell, err);
}

// The image as the editor builds it, but a file the user named: a failed
// write is a save error, not the editor's "No Memory." of its own frame.dwn.
bool Dwn(const std::string& path, const std::string& outPath, ConsoleShell& shell,
         std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell))
        return false;
    if (!CheckImmediateResponses(image, shell, nullptr))
        return false;
    ComputeImageLinks(image);
    const std::vector<uint8_t> bytes = DownloadImageBytes(image);
    std::string reason;
    if (WriteFileReplacing(outPath, bytes.data(), bytes.size(), &reason))
        return true;
    return SaveFailed(outPath, reason.empty() ? "cannot be written" : reason, err);
}

// true when both files open and no field differs.
bool Diff(const std::string& a, const std::string& b, ConsoleShell& shell, std::ostream& out) {
    Image ia, ib;
    int32_t pa = 0, pb = 0;
    if (!OpenFrameFile(a, ia, pa, shell) || !OpenFrameFile(b, ib, pb, shell))
        return false;
    std::vector<std::string> lines =
        DiffDocuments(ExportDocument(ia, pa), ExportDocument(ib, pb), a, b);
    for (const std::string& line : lines)
        out << line << "\n";
    return lines.empty();
}

}  // namespace

bool IsOfflineCommand(std::string_view word) {
    if (IsMatchCommand(word))
        return true;
    for (const Command& c : kCommands)
        if (word == c.name)
            return true;
    return false;
}

int RunOfflineCommand(const std::vector<std::string>& args, ConsoleShell& shell, std::ostream& out,
                      std::ostream& err) {
    if (!args.empty() && IsMatchCommand(args[0]))
        return RunMatchCommand(args, shell, out, err);
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (!args.empty() && args[0] == c.name)
            command = &c;
    if (!command) {
        err << "velk-frame: unknown command\n";
        return 2;
    }
    if (args.size() != command->operands + 1) {
        err << "velk-frame: usage: velk-frame " << command->usage << "\n";
        return 2;
    }
    const std::string& a1 = args[1];
    const std::string name = args[0];
    bool done = false;
    if (name == "new")
        done = New(a1, shell, err);
    else if (name == "show")
        done = Show(a1, shell, out);
    else if (name == "export")
        done = Export(a1, shell, out);
    else if (name == "import")
        done = Import(a1, args[2], shell, err);
    else if (name == "dwn")
        done = Dwn(a1, args[2], shell, err);
    else
        done = Diff(a1, args[2], shell, out);
    return done ? 0 : 1;
}

const char* OfflineCommandsUsage() {
    return "  new OUT.frm                a new frame file with the default values\n"
           "  show FILE.frm              the basic parameters and every defined frame as the\n"
           "                             editor's panel shows them\n"
           "  export FILE.frm            the document as JSON on standard output\n"
           "  import IN.json OUT.frm     a frame file from JSON, checked as the editor checks\n"
           "  dwn FILE.frm OUT.dwn       the download image of a frame file\n"
           "  diff A.frm B.frm           the fields that differ; exit status 0 when none do\n";
}

}  // namespace velk::cli
