// The Debian package as a user gets it: made by CPack from this build tree,
// unpacked with dpkg-deb -x into a temporary root and run from there.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "res/version.h"
#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, sep);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// The package made once for the whole suite.
struct Built {
    TempDir dir;
    fs::path deb;
    fs::path root;
    std::string error;

    // A shell command line, its output captured in the temp folder.
    Outcome Run(const std::string& command) const {
        std::string cmd =
            command + " >" + Quote(dir.File("stdout")) + " 2>" + Quote(dir.File("stderr"));
        Outcome r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(dir.File("stdout"));
        r.err = Slurp(dir.File("stderr"));
        return r;
    }
};

// The time stamp of the package's files: ./dev package's (the last commit's)
// when given, else a fixed one.
std::string SourceDateEpoch() {
    const char* given = std::getenv("SOURCE_DATE_EPOCH");
    return given && *given ? given : "1767225600";
}

std::string CPackInto(const fs::path& out) {
    return "SOURCE_DATE_EPOCH=" + Quote(SourceDateEpoch()) + " " + Quote(VELK_CPACK_COMMAND) +
           " -G DEB --config " + Quote(VELK_CPACK_CONFIG) + " -B " + Quote(out.string());
}

void Make(Built& b) {
    fs::path out = b.dir.path() / "out";
    Outcome r = b.Run(CPackInto(out));
    if (r.status != 0) {
        b.error = "cpack failed:\n" + r.out + r.err;
        return;
    }
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb")
            b.deb = e.path();
    if (b.deb.empty()) {
        b.error = "cpack made no .deb:\n" + r.out;
        return;
    }
    b.root = b.dir.path() / "root";
    r = b.Run("dpkg-deb -x " + Quote(b.deb.string()) + " " + Quote(b.root.string()));
    if (r.status != 0)
        b.error = "dpkg-deb -x failed:\n" + r.err;
}

const Built& Package() {
    static Built built;
    static const bool made = (Make(built), true);
    (void)made;
    return built;
}

class PackageTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(Package().error, ""); }
    const Built& pkg() const { return Package(); }
    fs::path Installed(const std::string& relative) const { return pkg().root / relative; }
    Outcome Field(const std::string& name) const {
        return pkg().Run("dpkg-deb -f " + Quote(pkg().deb.string()) + " " + name);
    }
    // A man page as text, with groff's warnings in err.
    Outcome ManPage(const std::string& program) const {
        fs::path page = Installed("usr/share/man/man1/" + program + ".1.gz");
        return pkg().Run("gzip -dc " + Quote(page.string()) + " | groff -man -Tascii -P-cbou -ww");
    }
};

TEST_F(PackageTest, ControlFieldsNameTheVersionAndTheRuntimeLibraries) {
    EXPECT_EQ(Field("Package").out, "velk-frame-editor\n");
    EXPECT_EQ(Field("Version").out, std::string(res::kVersion) + "\n");
    std::string depends = Field("Depends").out;
    for (const char* lib : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6serialport6",
                            "libusb-1.0-0", "libstdc++6", "libc6"})
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " missing in: " << depends;
}

// The users' programs, and nothing else, land in /usr/bin; the programs
// only they start among the package's internal ones. The command-line
// programs answer --help and --version from the unpacked root.
TEST_F(PackageTest, EveryProgramIsInstalledAndTheCommandLineOnesRun) {
    std::vector<std::string> programs = Split(VELK_PROGRAMS, ',');
    ASSERT_FALSE(programs.empty());
    for (const std::string& program : programs) {
        fs::path bin = Installed("usr/bin/" + program);
        ASSERT_TRUE(fs::is_regular_file(bin)) << bin;
        EXPECT_NE(fs::status(bin).permissions() & fs::perms::owner_exec, fs::perms::none) << bin;
    }
    std::set<std::string> inBin;
    for (const auto& e : fs::directory_iterator(Installed("usr/bin")))
        inBin.insert(e.path().filename().string());
    EXPECT_EQ(inBin, std::set<std::string>(programs.begin(), programs.end()));
    for (const std::string& helper : Split(VELK_HELPER_PROGRAMS, ',')) {
        fs::path bin = Installed("usr/libexec/velk-frame-editor/" + helper);
        ASSERT_TRUE(fs::is_regular_file(bin)) << bin;
        // Started by hand, it says what it is rather than pretending to be velk-frame.
        Outcome alone = pkg().Run(Quote(bin.string()) + " --help");
        EXPECT_EQ(alone.status, 0);
        EXPECT_EQ(alone.out.rfind(helper + ": the online half of velk-frame", 0), 0u) << alone.out;
    }
    // velk-frame finds its online half where the package put it.
    Outcome online = pkg().Run(Quote(Installed("usr/bin/velk-frame").string()) + " read --help");
    EXPECT_EQ(online.status, 0) << online.err;
    EXPECT_EQ(online.out.rfind("usage: velk-frame read ", 0), 0u) << online.out << online.err;
    for (const std::string program : {"velk-frame", "velk-plc-sim", "velk-frame-editor"}) {
        std::string bin = Quote(Installed("usr/bin/" + program).string());
        Outcome help = pkg().Run(bin + " --help");
        EXPECT_EQ(help.status, 0) << program << ": " << help.err;
        EXPECT_EQ(help.out.rfind("usage: " + program + " ", 0), 0u) << help.out;
        Outcome version = pkg().Run(bin + " --version");
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_EQ(version.out, program + " " + res::kVersion + "\n");
    }
}

TEST_F(PackageTest, DesktopEntryValidatesAndNamesTheInstalledProgramAndIcon) {
    fs::path entry = Installed("usr/share/applications/velk-frame-editor.desktop");
    ASSERT_TRUE(fs::is_regular_file(entry));
    Outcome v = pkg().Run("desktop-file-validate " + Quote(entry.string()));
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out + v.err, "");

    std::string exec, icon, mimeTypes;
    std::vector<std::string> execWords;
    for (const std::string& line : Split(Slurp(entry), '\n')) {
        if (line.rfind("Exec=", 0) == 0)
            execWords = Split(line.substr(5), ' ');
        if (line.rfind("Icon=", 0) == 0)
            icon = line.substr(5);
        if (line.rfind("MimeType=", 0) == 0)
            mimeTypes = line.substr(9);
    }
    ASSERT_FALSE(execWords.empty());
    exec = execWords.at(0);
    EXPECT_TRUE(fs::is_regular_file(Installed("usr/bin/" + exec))) << "Exec=" << exec;
    // A file manager hands the entry one frame file.
    EXPECT_EQ(execWords, (std::vector<std::string>{exec, "%f"}));
    EXPECT_EQ(mimeTypes, "application/x-velk-frame;");
    ASSERT_FALSE(icon.empty());
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "256x256"}) {
        fs::path png =
            Installed("usr/share/icons/hicolor/" + std::string(size) + "/apps/" + icon + ".png");
        EXPECT_TRUE(fs::is_regular_file(png)) << png;
    }
    EXPECT_TRUE(
        fs::is_regular_file(Installed("usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")));
}

// The package's shared-mime-info file makes *.frm the frame files' type, the
// one the desktop entry names: the database built from it says so.
TEST_F(PackageTest, FrameFilesHaveTheirMimeTypeByName) {
    const fs::path xml = Installed("usr/share/mime/packages/velk-frame-editor.xml");
    ASSERT_TRUE(fs::is_regular_file(xml));
    const fs::path mime = pkg().dir.path() / "mime";
    fs::create_directories(mime / "packages");
    fs::copy_file(xml, mime / "packages" / xml.filename(), fs::copy_options::overwrite_existing);
    Outcome built = pkg().Run("update-mime-database " + Quote(mime.string()));
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err.find("rror"), std::string::npos) << built.err;
    std::set<std::string> globs;
    for (const std::string& line : Split(Slurp(mime / "globs2"), '\n'))
        if (line[0] != '#')
            globs.insert(line.substr(line.find(':') + 1));
    EXPECT_EQ(globs, std::set<std::string>{"application/x-velk-frame:*.frm"});
}

// The man pages render without a warning, and each names every option its
// program's --help lists, so the two cannot drift apart unnoticed.
TEST_F(PackageTest, ManPagesRenderAndNameEveryOptionOfHelp) {
    Outcome editor = ManPage("velk-frame-editor");
    EXPECT_EQ(editor.status, 0);
    EXPECT_EQ(editor.err, "");
    EXPECT_NE(editor.out.find("VELK_COMn"), std::string::npos);

    const std::regex option("--[a-z][a-z-]*");
    for (const auto& [program, fewest] : {std::pair<std::string, size_t>{"velk-frame", 5},
                                          {"velk-plc-sim", 5},
                                          {"velk-frame-editor", 2}}) {
        Outcome page = ManPage(program);
        EXPECT_EQ(page.status, 0) << program;
        EXPECT_EQ(page.err, "") << program;
        EXPECT_NE(page.out.find(program + " " + res::kVersion), std::string::npos)
            << program << ": the footer names another version";
        std::string help =
            pkg().Run(Quote(Installed("usr/bin/" + program).string()) + " --help").out;
        std::set<std::string> options;
        for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
            options.insert(it->str());
        EXPECT_GE(options.size(), fewest) << program;
        for (const std::string& o : options) {
            std::regex word("(^|[^a-z-])" + o + "([^a-z-]|$)");
            EXPECT_TRUE(std::regex_search(page.out, word)) << program << ".1 lacks " << o;
        }
    }
}

// Every command of velk-frame --help starts an entry of its own in the
// rendered page, not a line inside another's paragraph.
TEST_F(PackageTest, EveryCommandOfHelpHasItsOwnManPageEntry) {
    const std::string help =
        pkg().Run(Quote(Installed("usr/bin/velk-frame").string()) + " --help").out;
    std::vector<std::string> commands;
    bool inCommands = false;
    const std::regex entry("^  ([a-z][a-z-]*)( |$)");
    for (const std::string& line : Split(help, '\n')) {
        if (line.back() == ':')
            inCommands = line.find("commands") != std::string::npos;
        std::smatch m;
        if (inCommands && std::regex_search(line, m, entry))
            commands.push_back(m[1]);
    }
    EXPECT_GE(commands.size(), 15u) << help;

    Outcome page = ManPage("velk-frame");
    ASSERT_EQ(page.status, 0);
    for (const std::string& c : commands) {
        // A .TP tag sits at the section's indent of seven columns.
        const std::regex tag("(^|\n) {7}" + c + "( |\n)");
        EXPECT_TRUE(std::regex_search(page.out, tag)) << "no entry starts with " << c;
    }
}

// What Debian expects beside the programs: the changelog (compressed), the
// machine-readable copyright, and programs hardened and stripped of the
// compiler's notes.
TEST_F(PackageTest, ChangelogCopyrightAndHardenedStrippedPrograms) {
    const fs::path doc = Installed("usr/share/doc/velk-frame-editor");
    Outcome changelog = pkg().Run("gzip -dc " + Quote((doc / "changelog.gz").string()));
    EXPECT_EQ(changelog.status, 0) << changelog.err;
    EXPECT_EQ(changelog.out.rfind("velk-frame-editor (" + std::string(res::kVersion) + ") ", 0), 0u)
        << changelog.out;
    EXPECT_EQ(Slurp(doc / "copyright").rfind("Format: ", 0), 0u);

    std::vector<fs::path> elves;
    for (const std::string& p : Split(VELK_PROGRAMS, ','))
        elves.push_back(Installed("usr/bin/" + p));
    for (const std::string& p : Split(VELK_HELPER_PROGRAMS, ','))
        elves.push_back(Installed("usr/libexec/velk-frame-editor/" + p));
    for (const fs::path& elf : elves) {
        Outcome sections = pkg().Run("readelf -SW " + Quote(elf.string()));
        ASSERT_EQ(sections.status, 0) << sections.err;
        EXPECT_EQ(sections.out.find(" .comment "), std::string::npos) << elf;
        EXPECT_EQ(sections.out.find(" .symtab "), std::string::npos) << elf << ": not stripped";
        // The sanitizer build packages without the hardening flags.
        if (!VELK_HARDENED)
            continue;
        Outcome dynamic = pkg().Run("readelf -dW " + Quote(elf.string()));
        EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << elf << ": no -z now";
        EXPECT_NE(dynamic.out.find("PIE"), std::string::npos) << elf << ": not PIE";
        Outcome segments = pkg().Run("readelf -lW " + Quote(elf.string()));
        EXPECT_NE(segments.out.find("GNU_RELRO"), std::string::npos) << elf << ": no relro";
        Outcome symbols = pkg().Run("readelf --dyn-syms -W " + Quote(elf.string()));
        EXPECT_NE(symbols.out.find("__stack_chk_fail"), std::string::npos) << elf;
    }
}

// The project's own licence is the MIT (Expat) licence, in the copyright
// file as in LICENSE.
TEST_F(PackageTest, CopyrightIsTheMitLicenceOfLicense) {
    const std::string copyright = Slurp(Installed("usr/share/doc/velk-frame-editor/copyright"));
    EXPECT_NE(copyright.find("Files: *\nCopyright: 2026 the Velk Frame Editor developers\n"
                             "License: Expat\n"),
              std::string::npos)
        << copyright;
    // The licence paragraph is LICENSE's permission text, a line for a line.
    const std::string license = Slurp(VELK_SOURCE_DIR "/LICENSE");
    const size_t permission = license.find("Permission is hereby granted");
    ASSERT_NE(permission, std::string::npos);
    std::string expected = "\nLicense: Expat\n";
    for (const std::string& line : Split(license.substr(permission), '\n'))
        expected += " " + line + "\n";
    // (Split drops the empty lines; the copyright file has " ." for them.)
    std::string got;
    for (const std::string& line :
         Split(copyright.substr(copyright.rfind("\nLicense: Expat\n")), '\n'))
        if (line != " .")
            got += line + "\n";
    EXPECT_EQ("\n" + got, expected);
}

// Two CPack runs of one build give the same bytes, every file stamped with
// SOURCE_DATE_EPOCH, not the time of the run.
TEST_F(PackageTest, TheSameBuildMakesTheSamePackage) {
    const fs::path again = pkg().dir.path() / "again";
    Outcome r = pkg().Run(CPackInto(again));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path second;
    for (const auto& e : fs::directory_iterator(again))
        if (e.path().extension() == ".deb")
            second = e.path();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(pkg().Run("cmp " + Quote(pkg().deb.string()) + " " + Quote(second.string())).status,
              0);
    const std::time_t epoch = std::stoll(SourceDateEpoch());
    char date[32];
    std::strftime(date, sizeof date, " %Y-%m-%d %H:%M ", std::gmtime(&epoch));
    Outcome listing = pkg().Run("TZ=UTC dpkg-deb -c " + Quote(pkg().deb.string()));
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::vector<std::string> lines = Split(listing.out, '\n');
    EXPECT_GE(lines.size(), 10u);
    for (const std::string& line : lines)
        EXPECT_NE(line.find(date), std::string::npos) << line;
}

// lintian, Debian's own check, has nothing to say but the spelling of the
// editor's texts, which are kept as the system has them (overridden).
TEST_F(PackageTest, LintianIsSilentButTheKeptSpellings) {
    if (pkg().Run("command -v lintian").status != 0)
        GTEST_SKIP() << "lintian is not installed";
    Outcome r =
        pkg().Run("lintian --info --display-info --show-overrides " + Quote(pkg().deb.string()));
    std::string err = r.err;
    const std::string asRoot = "running with root privileges is not recommended!\n";
    if (err.rfind(asRoot, 0) == 0)
        err.erase(0, asRoot.size());
    EXPECT_EQ(err, "");
    for (const std::string& line : Split(r.out, '\n')) {
        // N: the overrides' comments and the tags' explanations.
        if (line.rfind("N:", 0) == 0)
            continue;
        // The sanitizer build packages without the hardening flags.
        if (!VELK_HARDENED && line.find(": hardening-") != std::string::npos)
            continue;
        EXPECT_EQ(line.rfind("O: velk-frame-editor: spelling-error-in-binary ", 0), 0u) << line;
    }
    // The overrides hold nothing else.
    const std::string overrides = Slurp(Installed("usr/share/lintian/overrides/velk-frame-editor"));
    for (const std::string& line : Split(overrides, '\n')) {
        if (!line.empty() && line[0] != '#') {
            EXPECT_EQ(line.rfind("spelling-error-in-binary ", 0), 0u) << line;
        }
    }
}

}  // namespace
}  // namespace velk::test
