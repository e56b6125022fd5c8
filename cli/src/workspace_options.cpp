/*
 * Rejects workspace command lines that set capture, output or view options, or whose words are not
 * exactly show FILE or resave IN OUT.
 */
#include "workspace_command.h"

namespace nx::cli {

ParseResult checkWorkspaceCommand(ParseResult r)
{
    const Options& o = r.options;
    // Sets the message on the copy r and returns it, so a failure still carries the rest of the
    // parsed options unchanged.
    auto fail = [&r](std::string message) {
        r.error = std::move(message);
        return r;
    };
    const auto& s = o.settings;
    if (s.rate || s.depth || s.thresholdA || s.thresholdB || s.preTrigger || s.trigger)
        return fail("workspace takes no capture settings");
    // Files given with --out or --workspace are refused, so the only way to name files is as words
    // after the action.
    if (!o.out.empty() || o.workspace || o.timeout || o.width || o.height || o.zoom || o.centre)
        return fail("workspace takes its files as words: workspace show FILE, workspace resave IN OUT");
    const auto& a = o.arguments;
    if (a.empty())
        return fail("workspace needs 'show FILE' or 'resave IN OUT'");
    if (a[0] == "show") {
        if (a.size() != 2)
            return fail("workspace show takes one file: workspace show FILE");
    } else if (a[0] == "resave") {
        if (a.size() != 3)
            return fail("workspace resave takes two files: workspace resave IN OUT");
    } else {
        return fail("unknown workspace action '" + a[0] + "' (show, resave)");
    }
    return r;
}

} // namespace nx::cli
