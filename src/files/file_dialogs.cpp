/*
 * Runs the platform's Open and Save dialogs and turns the answer into a file name the caller can
 * use. A request passes from AskOpenFileName or AskSaveFileName to RunDialog, which builds a spec
 * from the shared description, shows the dialog, adds the default extension and refuses a name
 * that is too long. The Ask functions then look whether the file exists and ask again until the
 * user accepts a name or cancels. PrepareFileDialog has to set the kind and the current document
 * beforehand; lastChosen carries the folder from one dialog to the next.
 */
#include "files/file_dialogs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "document/file_io.h"

namespace velk {

namespace {

// KindInfo picks these rows by fixed index, so inserting or moving one means changing the indexes
// there too. Rows with three values leave the second filter null, which MakeSpec tests.
constexpr FileKindInfo kKinds[] = {
    {"Frame Files (*.FRM)", "*.frm", "frm"},
    {"OS Files (*.BIN)", "*.bin", "bin"},
    {"LIB Files (*.LIB)", "*.lib", "lib"},
    // The monitor's File Save: "Text File(*.csv)|*.csv|All File(*.*)|*.*||".
    {"Text File(*.csv)", "*.csv", "csv", "All File(*.*)", "*.*"},
    // The monitor's Save Capture.
    {"Capture File(*.pcapng)", "*.pcapng", "pcapng"},
};

// The dialog appends the default extension when the typed name has none.
std::string WithDefaultExtension(const std::string& name, const char* extension) {
    // "plan" with "frm" becomes "plan.frm", while "plan.v2" already counts as having an extension
    // and stays as it is. A name that ends in a separator has no file part to extend.
    const std::filesystem::path p = PathFromUtf8(name);
    if (p.filename().empty() || p.has_extension())
        return name;
    return name + "." + extension;
}

// u8string holds char8_t, which does not convert to std::string, so the bytes are copied over
// unchanged.
std::string Utf8FromPath(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Expects a resolved absolute path. "/proc/1/fd" iterates as "/", "proc", "1", "fd", so the second
// element decides and "/home/proc" is not caught. The root alone stops at the third test, before
// the iterator is read past the end.
bool UnderPseudoFileSystem(const std::filesystem::path& p) {
    auto it = p.begin();
    if (it == p.end() || *it != "/" || ++it == p.end())
        return false;
    return *it == "proc" || *it == "sys" || *it == "dev";
}

// The current file of the dialog: its initial name when that has a folder,
// else the document.
std::string CurrentFile(const FileDialogDescription& dialog, const std::string& initialName) {
    // After the user answers No, the initial name is the full path just chosen, so this test is
    // what brings the dialog back in that folder.
    if (PathFromUtf8(initialName).has_parent_path())
        return initialName;
    return dialog.currentDocument;
}

platform::FileDialogSpec MakeSpec(const FileDialogDescription& dialog,
                                  platform::FileDialogSpec::Mode mode,
                                  const std::string& initialName) {
    const FileKindInfo& k = KindInfo(dialog.kind);
    platform::FileDialogSpec spec;
    spec.mode = mode;
    spec.filterText = k.filterText;
    spec.pattern = k.pattern;
    spec.defaultExtension = k.defaultExtension;
    if (k.moreFilterText)
        spec.moreFilters.push_back({k.moreFilterText, k.morePattern});
    spec.initialName = initialName;
    // Read from the inside out: the home folder is the fallback for the last chosen name's folder,
    // and that result is the fallback for the current file's folder.
    spec.initialFolder =
        FileDialogStartFolder(CurrentFile(dialog, initialName),
                              FileDialogStartFolder(dialog.lastChosen, UserHomeFolder()));
    return spec;
}

// The name the dialog gave, with the default extension; nullopt when the
// dialog was cancelled or the name does not fit the buffer.
std::optional<std::string> RunDialog(platform::Shell& shell, FileDialogDescription& dialog,
                                     platform::WindowRef owner, platform::FileDialogSpec::Mode mode,
                                     const std::string& initialName, const char* caption) {
    dialog.owner = owner;
    auto chosen = shell.AskFileName(owner, MakeSpec(dialog, mode, initialName));
    if (!chosen || chosen->empty())
        return std::nullopt;
    // Stored before the length test and before any question about the file, so even a name that is
    // then refused moves the starting folder of later dialogs.
    dialog.lastChosen = *chosen;
    // The extension goes on first so that the limit applies to the final name: 256 bytes plus
    // ".frm" make 260 and are refused. size() counts UTF-8 bytes, not characters.
    std::string name = WithDefaultExtension(*chosen, KindInfo(dialog.kind).defaultExtension);
    if (name.size() > kMaxFileName) {
        shell.Message(owner, Utf8Prefix(name, 64) + "...\nThe file name is too long.",
                      std::string(caption), platform::Icon::Warning);
        return std::nullopt;
    }
    return name;
}

}  // namespace

std::string FileDialogStartFolder(const std::string& currentFile, const std::string& home) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = PathFromUtf8(currentFile);
    // A bare name such as "x.frm" has no parent path and leads to home, not to the process's
    // working folder.
    if (!currentFile.empty() && file.has_parent_path()) {
        // Through links too: a link into /proc is /proc.
        const fs::path folder = fs::canonical(fs::absolute(file, ec).parent_path(), ec);
        // canonical sets ec when the folder does not exist, so a deleted folder falls through to
        // home without an exception.
        if (!ec && fs::is_directory(folder, ec) && !UnderPseudoFileSystem(folder))
            return Utf8FromPath(folder);
    }
    return home;
}

std::string UserHomeFolder() {
    for (const char* var : {"HOME", "USERPROFILE"}) {
        // A variable that is set but empty counts as missing, and the next one is tried.
        if (const char* v = std::getenv(var); v && *v)
            return v;
    }
    return {};
}

const FileKindInfo& KindInfo(FileKind kind) {
    switch (kind) {
        case FileKind::Os:
            return kKinds[1];
        case FileKind::Library:
            return kKinds[2];
        case FileKind::MonitorCsv:
            return kKinds[3];
        case FileKind::MonitorCapture:
            return kKinds[4];
        // A value outside the enum gets the frame row as well, so the returned reference is valid
        // for any input.
        case FileKind::Frame:
        default:
            return kKinds[0];
    }
}

void PrepareFileDialog(FileDialogDescription& dialog, platform::WindowRef owner, FileKind kind,
                       const std::string& currentDocument) {
    // The new description is built completely before it is assigned, so the old lastChosen is
    // still there to be read and survives.
    dialog = FileDialogDescription{owner, kind, currentDocument, dialog.lastChosen};
}

bool AskOpenFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, std::string& fileName) {
    std::string initial = fileName;
    for (;;) {
        auto name =
            RunDialog(shell, dialog, owner, platform::FileDialogSpec::Mode::Open, initial, "Open");
        if (!name)
            return false;
        if (!PathExists(*name)) {
            auto answer = shell.Message(
                owner, *name + "\nThis file does not exist.\nDo you want to create it?",
                std::string("Open"), platform::Icon::Warning, platform::Buttons::YesNo);
            // Yes only accepts the name. Nothing is created here, so the caller can get true with
            // a path that does not exist yet.
            if (answer != platform::Answer::Yes) {
                // Back to the file list, in the same folder, for another name.
                initial = *name;
                continue;
            }
        }
        fileName = *name;
        return true;
    }
}

bool AskSaveFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, std::string& fileName) {
    std::string initial = fileName;
    for (;;) {
        auto name = RunDialog(shell, dialog, owner, platform::FileDialogSpec::Mode::Save, initial,
                              "Save As");
        if (!name)
            return false;
        // Tests the name with its extension: typing "plan" for a frame file asks about "plan.frm",
        // the file that would really be replaced.
        if (PathExists(*name)) {
            auto answer = shell.Message(
                owner, *name + " already exists.\nDo you want to replace it?",
                std::string("Save As"), platform::Icon::Warning, platform::Buttons::YesNo);
            if (answer != platform::Answer::Yes) {
                // Back to the dialog, in the same folder, for another name.
                initial = *name;
                continue;
            }
        }
        fileName = *name;
        return true;
    }
}

namespace {

// The path field is the file buffer; a chosen name fits it (RunDialog refuses
// longer ones) and the title field is never written.
bool AskIntoDocumentName(platform::Shell& shell, FileDialogDescription& dialog,
                         platform::WindowRef owner, DocumentName& name,
                         bool (*ask)(platform::Shell&, FileDialogDescription&, platform::WindowRef,
                                     std::string&)) {
    // The dialog works on a copy, so the document's name changes only after a name was accepted.
    std::string path = name.Path();
    if (!ask(shell, dialog, owner, path))
        return false;
    name.SetPath(path);
    return true;
}

}  // namespace

bool AskOpenFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, DocumentName& name) {
    // The name is overloaded; the parameter's type selects the std::string version, so this does
    // not call itself.
    return AskIntoDocumentName(shell, dialog, owner, name, &AskOpenFileName);
}

bool AskSaveFileName(platform::Shell& shell, FileDialogDescription& dialog,
                     platform::WindowRef owner, DocumentName& name) {
    return AskIntoDocumentName(shell, dialog, owner, name, &AskSaveFileName);
}

}  // namespace velk
