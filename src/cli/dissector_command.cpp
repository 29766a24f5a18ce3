#include "cli/dissector_command.h"

#include <memory>
#include <ostream>
#include <string>

#include "cli/offline_commands.h"
#include "frames/lua_dissector.h"

namespace velk::cli {

namespace {

int Dissector(const std::string& path, ConsoleShell& shell, std::ostream& out, std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell, err))
        return 1;
    out << BuildLuaDissector(image, path);
    return 0;
}

}  // namespace

void AddDissectorCommand(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Offline commands");
    CLI::App* sub = AddCommand(app, ctx, "dissector",
                               "a Wireshark dissector (Lua) on standard output that names the "
                               "packets of monitor captures by the file's frames (field "
                               "velk.frame)",
                               {}, {});
    // The option writes into this string during parsing and the action reads it later, both after
    // this function has returned; the action's shared pointer keeps it alive.
    auto file = std::make_shared<std::string>();
    sub->add_option("FILE.frm", *file, "the frame file")->required();
    Run(sub, ctx, [&ctx, file] { return Dissector(*file, ctx.shell, ctx.out, ctx.err); });
}

}  // namespace velk::cli
