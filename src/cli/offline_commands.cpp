/*
 * Creates, shows, converts and compares frame files from the command line. AddOfflineCommands
 * binds each subcommand to a handler that returns the exit status, with results going to ctx.out
 * and messages to ctx.err. A handler works on an Image of its own: show, export, dwn and diff fill
 * it through OpenFrameFile, import from parsed JSON, new from the defaults. The result is then
 * printed or saved. Operands that cannot work, such as an output that is also an input, are
 * refused before anything is read, because standard input can be consumed only once.
 */
#include "cli/offline_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "platform/input_file.h"

namespace velk::cli {

bool IsStandardStream(const std::string& operand) {
    return operand == "-";
}

// Reads standard input to its end but keeps at most maxBytes, while total counts everything, so a
// caller sees an oversized input as total > maxBytes. With maxBytes 100000 and 150000 bytes piped
// in, the first chunk keeps 65536, the second 34464 and the third none; total ends at 150000.
// Empty input succeeds with kept empty and total 0.
bool ReadStandardInput(size_t maxBytes, std::vector<uint8_t>& kept, uint64_t& total,
                       std::string& error) {
    kept.clear();
    total = 0;
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        if (n > 0) {
            // kept never grows past maxBytes, so this unsigned subtraction cannot wrap; once the
            // limit is reached room is 0 and the loop only counts.
            const size_t room = maxBytes - kept.size();
            kept.insert(kept.end(), chunk, chunk + std::min(n, room));
            total += n;
        }
        // fread returns a short count only at the end of input or on an error; ferror below tells
        // the two apart.
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(stdin)) {
        error = "standard input could not be read";
        return false;
    }
    return true;
}

namespace {

// Turns a save into an exit status: 0 when written, 1 after the failure was printed. The default
// options carry no unchangedSince stamp; import sets one unless forced.
int SaveFrameFile(const std::string& path, Image& image, int32_t portIndex, ConsoleShell& shell,
                  std::ostream& err, const SaveOptions& options = {}) {
    const SaveResult saved = WriteFrameFileFrom(path, image, portIndex, shell, nullptr, options);
    if (saved)
        return 0;
    PrintSaveFailure(saved, err);
    return 1;
}

// A frame file is saved safely (a temporary file renamed over it), which a
// stream cannot be.
bool RefuseStreamOutput(const char* command, const std::string& out, std::ostream& err) {
    if (!IsStandardStream(out))
        return false;
    err << "velk-frame: " << command << " saves a frame file; - (standard output) is none\n";
    return true;
}

int New(const std::string& out, bool force, ConsoleShell& shell, std::ostream& err) {
    if (RefuseStreamOutput("new", out, err))
        return 1;
    // Tested before the image is built, so a refused new leaves the existing file as it was.
    if (!force && PathExists(out)) {
        err << "velk-frame: " << out << ": exists already; --force replaces it\n";
        return 1;
    }
    Image image;
    ResetToDefaults(image);
    return SaveFrameFile(out, image, 0, shell, err);
}

}  // namespace

// Makes text from a document fit for one terminal line: control bytes become \x and two lower-case
// hex digits, so 0x1B prints as \x1b and a line feed as \x0a. Other bytes from 0x80 up pass
// unchanged, which keeps multi-byte UTF-8 characters whole.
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
        // At the last byte next is 0, which lies outside 0x80 to 0x9F, so a lone trailing 0xC2 is
        // copied as it is.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == '\\') {
            out += "\\\\";  // so that a name's own "\x41" cannot read as an escape
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Only the value is escaped; the label is the program's own text.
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
        // Undefined frame numbers are passed over, so a file without defined frames prints the
        // basic parameters alone.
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

// Builds a frame file from JSON. Nothing is written until the text has parsed and ImportDocument
// has accepted it, so a faulty document leaves outPath untouched.
int Import(const std::string& in, const std::string& outPath, bool force, ConsoleShell& shell,
           std::ostream& err) {
    if (OutputIsAnInput({in}, {outPath}, err) || RefuseStreamOutput("import", outPath, err))
        return 1;
    const std::string inName = IsStandardStream(in) ? "standard input" : in;
    // What is there now is what the import replaces; another program's save
    // in between is not overwritten unless asked.
    FileStamp before = MissingFileStamp(outPath);
    if (const InputRead seen = ReadInputFile(outPath, kImageSize, Oversize::Cut))
        before = seen.stamp;
    std::vector<uint8_t> bytes;
    if (IsStandardStream(in)) {
        uint64_t total = 0;
        std::string error;
        if (!ReadStandardInput(kMaxInputFileBytes, bytes, total, error)) {
            err << "velk-frame: " << error << "\n";
            return 1;
        }
        // ReadStandardInput reports an oversized input only through total; without this test the
        // cut text would go to the parser and fail there with a misleading position.
        if (total > kMaxInputFileBytes) {
            err << "velk-frame: standard input holds more than " << kMaxInputFileBytes
                << " bytes; a document is not that long\n";
            return 1;
        }
    } else {
        InputRead read = ReadInputFile(in, kMaxInputFileBytes, Oversize::Refuse);
        if (!read) {
            err << "velk-frame: " << in << ": cannot be read: " << read.error << "\n";
            return 1;
        }
        bytes = std::move(*read.bytes);
    }
    JsonError jsonError;
    std::optional<Json> doc = ParseJson(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &jsonError);
    if (!doc) {
        err << "velk-frame: " << inName << ":" << jsonError.line << ":" << jsonError.column << ": "
            << jsonError.message << "\n";
        return 1;
    }
    Image image;
    int32_t portIndex = 0;
    ImportResult r = ImportDocument(*doc, image, portIndex);
    if (!r.ok) {
        err << "velk-frame: " << inName << ": " << r.error << "\n";
        return 1;
    }
    SaveOptions options;
    // With --force the pointer is left unset, so the save has no earlier state to compare with.
    // before is a local, which is enough because the save finishes before this function returns.
    if (!force)
        options.unchangedSince = &before;
    return SaveFrameFile(outPath, image, portIndex, shell, err, options);
}

// The image as the editor builds it, but a file the user named: a failed
// write is a save error, not the editor's "No Memory." of its own frame.dwn.
int Dwn(const std::string& path, const std::string& outPath, ConsoleShell& shell, std::ostream& out,
        std::ostream& err) {
    if (OutputIsAnInput({path}, {outPath}, err))
        return 1;
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell, err))
        return 1;
    // No message is written to err here; the check is handed the shell to speak through.
    if (!CheckImmediateResponses(image, shell, nullptr))
        return 1;
    // Must come before DownloadImageBytes, which takes its bytes from the image as it then stands.
    // Only the image in memory changes; the frame file is not written back.
    ComputeImageLinks(image);
    const std::vector<uint8_t> bytes = DownloadImageBytes(image);
    if (IsStandardStream(outPath)) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return 0;  // whether it was written is the command line's check
    }
    const SaveResult saved = WriteFileReplacing(outPath, bytes.data(), bytes.size());
    if (saved)
        return 0;
    PrintSaveFailure(saved, err);
    return 1;
}

// Exit status 0 means no differences, 1 differences or a file that could not be opened, 2 a usage
// error. A failed open prints to err and leaves out empty, which tells it from a difference.
int Diff(const std::string& a, const std::string& b, ConsoleShell& shell, std::ostream& out,
         std::ostream& err) {
    if (IsStandardStream(a) && IsStandardStream(b)) {
        err << "velk-frame: diff reads standard input once; - may stand for one file only\n";
        return 2;
    }
    Image ia, ib;
    int32_t pa = 0, pb = 0;
    // a is opened first, and b is not read at all if that fails.
    if (!OpenFrameFile(a, ia, pa, shell, err) || !OpenFrameFile(b, ib, pb, shell, err))
        return 1;
    std::vector<std::string> lines =
        DiffDocuments(ExportDocument(ia, pa), ExportDocument(ib, pb), a, b);
    for (const std::string& line : lines)
        out << line << "\n";
    return lines.empty() ? 0 : 1;
}

// The editor's message boxes mean the command failed, whatever it returned.
}  // namespace

// Returns true when the command must stop, with the reason already printed. Dashes are dropped
// first, so import with - and OUT.frm compares OUT.frm with an empty list.
bool OutputIsAnInput(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, std::ostream& err) {
    // Standard input and output are no files that could be one another.
    std::vector<std::string> in, out;
    for (const std::string& i : inputs)
        if (!IsStandardStream(i))
            in.push_back(i);
    for (const std::string& o : outputs)
        if (!IsStandardStream(o))
            out.push_back(o);
    const std::optional<std::string> refused = OutputIsInput(in, out);
    if (refused)
        err << "velk-frame: " << *refused << "\n";
    return refused.has_value();
}

// A failure without text prints nothing, though callers still return status 1. The --force hint is
// added only when the file changed since its stamp was taken.
void PrintSaveFailure(const SaveResult& failed, std::ostream& err) {
    if (!failed.text.empty())
        err << "velk-frame: " << failed.text
            << (failed.failure == SaveResult::Failure::Changed ? " (--force writes it anyway)" : "")
            << "\n";
}

// Fills image and portIndex from a file or standard input; on false the message is already on err
// and the image must not be used. stamp may be null.
bool OpenFrameFile(const std::string& path, Image& image, int32_t& portIndex,
                   platform::Shell& shell, std::ostream& err, FileStamp* stamp) {
    // The defaults go in first because a short input overwrites only its leading bytes; the rest
    // of the image keeps these values.
    ResetToDefaults(image);
    portIndex = 0;
    std::string reason;
    if (IsStandardStream(path)) {
        // Read as a file is: a short one replaces only the bytes it holds.
        std::vector<uint8_t> bytes;
        uint64_t total = 0;
        if (!ReadStandardInput(kImageSize, bytes, total, reason)) {
            err << "velk-frame: " << reason << "\n";
            return false;
        }
        // ReadStandardInput kept at most kImageSize bytes, which bounds this copy. The channel
        // word is decoded only afterwards, as it must come from the bytes just copied.
        std::memcpy(image.data(), bytes.data(), bytes.size());
        image.SetU16(doc::kChannel, DecodeChannelWord(image.U16(doc::kChannel), portIndex));
        if (stamp) {
            *stamp = {};
            stamp->exists = true;
            // The full length of the stream, which can exceed the number of bytes kept.
            stamp->size = total;
        }
        NormaliseSegments(image);
        return true;
    }
    // Not the editor's message: it promises initial values, and nothing is set here.
    if (!LoadFrameFileInto(path, image, portIndex, reason, stamp)) {
        err << "velk-frame: " << path << ": cannot be opened"
            << (reason.empty() ? "" : ": " + reason) << "\n";
        return false;
    }
    NormaliseSegments(image);
    return true;
}

// The callbacks run after this function has returned, so operands and flags live in shared
// pointers that the callbacks copy. ctx is captured by reference and has to outlive the app.
void AddOfflineCommands(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Offline commands");
    auto a = std::make_shared<std::string>(), b = std::make_shared<std::string>();
    auto force = std::make_shared<bool>(false);
    // Declares a subcommand with one or two required operands; a null second means one. Names
    // without leading dashes make them positional, filled in the order first, second. All the
    // subcommands store into the same a and b.
    auto command = [&](const char* name, const char* description, const char* first,
                       const char* second) {
        CLI::App* sub = AddCommand(app, ctx, name, description, {}, {});
        sub->add_option(first, *a)->required();
        if (second)
            sub->add_option(second, *b)->required();
        return sub;
    };
    CLI::App* sub = command(
        "new", "a new frame file with the default values; --force replaces an existing file",
        "OUT.frm", nullptr);
    AddFlag(sub, "--force", *force, "replace an existing file");
    Run(sub, ctx, [&ctx, a, force] { return New(*a, *force, ctx.shell, ctx.err); });
    Run(command("show",
                "the basic parameters and every defined frame as the editor's panel shows them",
                "FILE.frm", nullptr),
        ctx, [&ctx, a] { return Show(*a, ctx.shell, ctx.out, ctx.err); });
    Run(command("export", "the document as JSON on standard output", "FILE.frm", nullptr), ctx,
        [&ctx, a] { return Export(*a, ctx.shell, ctx.out, ctx.err); });
    sub = command("import", "a frame file from JSON, checked as the editor checks", "IN.json",
                  "OUT.frm");
    auto importForce = std::make_shared<bool>(false);
    AddFlag(sub, "--force", *importForce,
            "replace OUT.frm even when another program changed it meanwhile");
    Run(sub, ctx,
        [&ctx, a, b, importForce] { return Import(*a, *b, *importForce, ctx.shell, ctx.err); });
    Run(command("dwn", "the download image of a frame file", "FILE.frm", "OUT.dwn"), ctx,
        [&ctx, a, b] { return Dwn(*a, *b, ctx.shell, ctx.out, ctx.err); });
    Run(command("diff", "the fields that differ; exit status 0 when none do", "A.frm", "B.frm"),
        ctx, [&ctx, a, b] { return Diff(*a, *b, ctx.shell, ctx.out, ctx.err); });
}

}  // namespace velk::cli
