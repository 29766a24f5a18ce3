#pragma once

// velk-frame's offline commands: new, show, export, import, dwn, diff. Each
// returns 0 done, 1 failed (its message is on the error stream); diff returns
// 0 when no field differs and 1 otherwise.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "document/file_io.h"
#include "document/frame_document.h"
#include "platform/shell.h"

namespace velk::cli {

void AddOfflineCommands(CLI::App& app, CommandContext& ctx);

// Control characters of a text (C0, DEL and, from Latin-1 bytes, C1) as
// \xNN and a backslash as \\, as show, lint and monitor print them: a file's
// or a module's bytes must not drive the terminal, nor add a field to a
// tab-separated line, nor pass for an escape.
std::string Printable(const std::string& utf8);

// "-": standard input or output where an operand names a stream (import's
// IN.json, dwn's OUT.dwn, the FILE.frm that show, export and the other
// commands read).
bool IsStandardStream(const std::string& operand);
// All of standard input, its first maxBytes kept; total counts every byte.
bool ReadStandardInput(size_t maxBytes, std::vector<uint8_t>& kept, uint64_t& total,
                       std::string& error);

// A frame file as the editor opens it (read, then normalised). On failure
// the editor's message is shown and a line on err names the file and why.
// stamp, when given, is the file as read (its size included).
bool OpenFrameFile(const std::string& path, Image& image, int32_t& portIndex,
                   platform::Shell& shell, std::ostream& err, FileStamp* stamp = nullptr);

// Every command that reads some files and writes others asks this first:
// true (and a line on err) when an output is one of the inputs, or two
// outputs are one file, by whatever names; then nothing may be written.
bool OutputIsAnInput(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, std::ostream& err);

// A failed save's line on err; nothing for the frame checks' refusal,
// whose message was shown.
void PrintSaveFailure(const SaveResult& failed, std::ostream& err);

}  // namespace velk::cli
