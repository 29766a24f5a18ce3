#include "cli/offline_commands.h"

#include <memory>
#include <ostream>

#include "cli/command_line.h"
#include "document/download_image.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_json.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "document/json.h"

namespace velk::cli {

namespace {

// The editor's save message says neither the file nor why; this line does.
int SaveFailed(const std::string& path, const std::string& reason, std::ostream& err) {
    if (!reason.empty())
        err << "velk-frame: " << path << ": " << reason << "\n";
    return 1;
}

int SaveFrameFile(const std::string& path, Image& image, int32_t portIndex, ConsoleShell& shell,
                  std::ostream& err) {
    std::string reason;
    if (WriteFrameFileFrom(path, image, portIndex, shell, nullptr, &reason))
        return 0;
    return SaveFailed(path, reason, err);
}

int New(const std::string& out, bool force, ConsoleShell& shell, std::ostream& err) {
    if (!force && PathExists(out)) {
        err << "velk-frame: " << out << ": exists already; --force replaces it\n";
        return 1;
    }
    Image image;
    ResetToDefaults(image);
    return SaveFrameFile(out, image, 0, shell, err);
}

// Control characters of a text (C0, DEL and, from Latin-1 bytes, C1) as
// \xNN: a frame file's bytes must not drive the terminal.
std::string Printable(const std::string& utf8) {
    std::string out;
    auto escape = [&out](unsigned c) {
        static const char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Line(std::ostream& out, const char* label, const std::string& value) {
    out << label << Printable(value) << "\n";
}

int Show(const std::string& path, ConsoleShell& shell, std::ostream& out, std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell, err))
        return 1;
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
        out << Printable(FrameListLine(image, n)) << "\n";
        Line(out, "  ", f.txRx);
        Line(out, "  ", f.header);
        for (const std::string& s : f.segments)
            Line(out, "  ", s);
        Line(out, "  ", f.tailer);
        // A rule without a name leaves the label as the panel last showed it.
        Line(out, "  ", f.bcc.value_or(*blank.bcc));
    }
    return 0;
}

int Export(const std::string& path, ConsoleShell& shell, std::ostream& out, std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell, err))
        return 1;
    out << DumpJson(ExportDocument(image, portIndex));
    return 0;
}

int Import(const std::string& in, const std::string& outPath, ConsoleShell& shell,
           std::ostream& err) {
    std::string reason;
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(in, 16 * 1024 * 1024 + 1, &reason);
    if (!bytes) {
        err << "velk-frame: " << in << ": cannot be read: " << reason << "\n";
        return 1;
    }
    if (bytes->size() > 16 * 1024 * 1024) {
        err << "velk-frame: " << in << ": larger than 16 MiB\n";
        return 1;
    }
    JsonError jsonError;
    std::optional<Json> doc = ParseJson(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &jsonError);
    if (!doc) {
        err << "velk-frame: " << in << ":" << jsonError.line << ":" << jsonError.column << ": "
            << jsonError.message << "\n";
        return 1;
    }
    Image image;
    int32_t portIndex = 0;
    ImportResult r = ImportDocument(*doc, image, portIndex);
    if (!r.ok) {
        err << "velk-frame: " << in << ": " << r.error << "\n";
        return 1;
    }
    return SaveFrameFile(outPath, image, portIndex, shell, err);
}

// The image as the editor builds it, but a file the user named: a failed
// write is a save error, not the editor's "No Memory." of its own frame.dwn.
int Dwn(const std::string& path, const std::string& outPath, ConsoleShell& shell,
        std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell, err))
        return 1;
    if (!CheckImmediateResponses(image, shell, nullptr))
        return 1;
    ComputeImageLinks(image);
    const std::vector<uint8_t> bytes = DownloadImageBytes(image);
    std::string reason;
    if (WriteFileReplacing(outPath, bytes.data(), bytes.size(), &reason))
        return 0;
    return SaveFailed(outPath, reason.empty() ? "cannot be written" : reason, err);
}

int Diff(const std::string& a, const std::string& b, ConsoleShell& shell, std::ostream& out,
         std::ostream& err) {
    Image ia, ib;
    int32_t pa = 0, pb = 0;
    if (!OpenFrameFile(a, ia, pa, shell, err) || !OpenFrameFile(b, ib, pb, shell, err))
        return 1;
    std::vector<std::string> lines =
        DiffDocuments(ExportDocument(ia, pa), ExportDocument(ib, pb), a, b);
    for (const std::string& line : lines)
        out << line << "\n";
    return lines.empty() ? 0 : 1;
}

const char* OfflineCommandsUsage() {
    return "  new [--force] OUT.frm      a new frame file with the default values; --force\n"
           "                             replaces an existing file\n"
           "  show FILE.frm              the basic parameters and every defined frame as the\n"
           "                             editor's panel shows them\n"
           "  export FILE.frm            the document as JSON on standard output\n"
           "  import IN.json OUT.frm     a frame file from JSON, checked as the editor checks\n"
           "  dwn FILE.frm OUT.dwn       the download image of a frame file\n"
           "  diff A.frm B.frm           the fields that differ; exit status 0 when none do\n";
}

// The editor's message boxes mean the command failed, whatever it returned.
}  // namespace

bool OpenFrameFile(const std::string& path, Image& image, int32_t& portIndex,
                   platform::Shell& shell, std::ostream& err) {
    ResetToDefaults(image);
    portIndex = 0;
    std::string reason;
    if (!ReadFrameFileInto(path, image, portIndex, shell, nullptr, &reason)) {
        // The editor's message says neither the file nor why; this line does.
        err << "velk-frame: " << path << ": cannot be opened"
            << (reason.empty() ? "" : ": " + reason) << "\n";
        return false;
    }
    NormaliseSegments(image);
    return true;
}

void AddOfflineCommands(CLI::App& app, CommandContext& ctx) {
    ctx.AddUsage("Offline commands", OfflineCommandsUsage());
    auto a = std::make_shared<std::string>(), b = std::make_shared<std::string>();
    auto force = std::make_shared<bool>(false);
    auto command = [&](const char* name, const char* description, const char* first,
                       const char* second) {
        CLI::App* sub = AddCommand(app, ctx, name, description, {}, {});
        sub->add_option(first, *a)->required();
        if (second)
            sub->add_option(second, *b)->required();
        return sub;
    };
    CLI::App* sub = command("new", "a new frame file with the default values", "OUT.frm", nullptr);
    AddFlag(sub, "--force", *force, "replace an existing file");
    Run(sub, ctx, [&ctx, a, force] {
        return New(*a, *force, ctx.shell, ctx.err);
    });
    Run(command("show", "the basic parameters and every defined frame", "FILE.frm", nullptr), ctx,
        [&ctx, a] { return Show(*a, ctx.shell, ctx.out, ctx.err); });
    Run(command("export", "the document as JSON on standard output", "FILE.frm", nullptr), ctx,
        [&ctx, a] { return Export(*a, ctx.shell, ctx.out, ctx.err); });
    Run(command("import", "a frame file from JSON", "IN.json", "OUT.frm"), ctx, [&ctx, a, b] {
        return Import(*a, *b, ctx.shell, ctx.err);
    });
    Run(command("dwn", "the download image of a frame file", "FILE.frm", "OUT.dwn"), ctx,
        [&ctx, a, b] { return Dwn(*a, *b, ctx.shell, ctx.err); });
    Run(command("diff", "the fields that differ", "A.frm", "B.frm"), ctx, [&ctx, a, b] {
        return Diff(*a, *b, ctx.shell, ctx.out, ctx.err);
    });
}

}  // namespace velk::cli
