/*
 * Sorts the arguments into the editor's own options, Qt's options and at most one frame file, and
 * supplies the help and version texts. Parsing is a single pass from left to right; help, version
 * or an error ends it at once, so what follows is not looked at. NameStartDocument is a separate
 * step that puts a path into the document once its length is known to fit.
 */
#include "app/command_line.h"

#include <array>
#include <string_view>

#include "document/frame_file.h"
#include "res/version.h"

namespace velk {

namespace {

// Qt's options that take the next argument as their value (QGuiApplication,
// QApplication and the xcb platform), and those without one. Qt takes them
// with one dash or two.
constexpr std::array<std::string_view, 16> kQtValueOptions = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowtitle",
    "title",
    "qwindowicon",
    "icon",
    "session",
    "display",
    "name",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync"};

template <size_t N>
bool IsQtOption(std::string_view arg, const std::array<std::string_view, N>& names) {
    // Needs an argument that begins with a dash. "-style" and "--style" both become "style", and
    // the whole word must match: "-style=x" is not in the value list, so it does not swallow the
    // next argument.
    arg.remove_prefix(arg.rfind("--", 0) == 0 ? 2 : 1);
    for (std::string_view o : names)
        if (arg == o)
            return true;
    return false;
}

}  // namespace

EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& args) {
    EditorCommandLine cl;
    // Drops a file already accepted, so a failed result carries only the reason.
    auto fail = [&cl](std::string why) {
        cl.action = EditorCommandLine::Action::Fail;
        cl.error = std::move(why);
        cl.file.reset();
        return cl;
    };
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first "--" ends the options; a second one is taken as a file name, and so is a
        // lone "-".
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            if (a == "--help" || a == "-h") {
                cl.action = EditorCommandLine::Action::Help;
                return cl;
            }
            if (a == "--version") {
                cl.action = EditorCommandLine::Action::Version;
                return cl;
            }
            // Skipping the value keeps it from passing for the frame file: in "-style fusion
            // a.frm" only a.frm is the file. When the option comes last, i just moves past the end
            // and the loop stops.
            if (IsQtOption(a, kQtValueOptions))
                ++i;  // and its value
            else if (a[1] == '-' && !IsQtOption(a, kQtFlags))
                return fail("unknown option " + a);
            // Other one-dash words are Qt's to take or ignore.
        } else if (cl.file) {
            return fail("one frame file at a time: " + *cl.file + " and " + a);
        } else if (a.empty()) {
            return fail("an empty file name");
        } else {
            cl.file = a;
        }
    }
    return cl;
}

std::string EditorHelpText() {
    return "usage: velk-frame-editor [FILE.frm]\n"
           "Edits the frames of a Velk I/F module channel. Opens FILE.frm, or without it\n"
           "the document of the last session.\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and exit\n"
           "Qt's own options (-platform NAME, -style NAME...) are taken too; put -- before\n"
           "a file name that begins with a dash.\n";
}

std::string EditorVersionText() {
    return std::string("velk-frame-editor ") + res::kVersion + "\n";
}

void NameStartDocument(DocumentState& doc, const std::string& path, platform::Shell& shell,
                       platform::WindowRef owner) {
    // Cleared first, so the document is untitled when the path turns out too long; a path of
    // exactly kPathSize bytes already is.
    doc.documentName.Clear();
    if (path.size() < static_cast<size_t>(DocumentName::kPathSize))
        doc.documentName.SetPath(path);
    else
        shell.Message(owner, frame_file_text::kOpenFailed,
                      std::string(frame_file_text::kOpenCaption), platform::Icon::Warning);
}

}  // namespace velk
