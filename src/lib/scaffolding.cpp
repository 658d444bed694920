#include "lib/scaffolding.h"

#include <filesystem>

#include "driver/completion_report.h"
#include "driver/identity.h"
#include "driver/stack_selection.h"
#include "driver/target_directory.h"
#include "lib/command_line.h"
#include "lib/terminal_hint.h"
#include "style/style.h"
#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/interrupt.h"
#include "sys/output.h"
#include "template/project_writer.h"
#include "utils/path_components.h"
#include "utils/quoted_value.h"

namespace kavri {
namespace {

// A directory removed while a shell stayed in it is still where the process
// is, but has no path any more: that is said as such.
Result<std::filesystem::path> working_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    if (error == std::errc::no_such_file_or_directory)
        return Error("the current directory no longer exists (it was removed); change to one that does and run again");
    if (error) return Error::from_errno(error.value()).context("could not read the current directory");
    return path;
}

// What an interrupt leaves of the target, at each step of its change.
InterruptedMessages interrupted_messages(const std::filesystem::path& target) {
    const std::string shown = "`" + escape_controls(path_text(target)) + "`";
    const auto line = [](const std::string& text) { return style::error_line("interrupted: " + text); };
    return {line(shown + " was not changed"), line(shown + " is partly emptied"),
            line(shown + " was emptied, and the project was not written"),
            line("the project in " + shown + " is incomplete")};
}

}  // namespace

Status run_scaffolding(const std::vector<std::string>& args, const std::optional<std::string>& bin_name,
                       const std::optional<std::string>& detected_manager, Prompter& prompter,
                       const CommandRunner& probes) {
    HintingPrompter prompts(prompter);
    // 1. The detected manager only orders the lists; a name that does not parse is dropped.
    std::optional<PackageManager> detected;
    if (detected_manager)
        if (auto parsed = parse_package_manager(*detected_manager)) detected = *parsed;

    // 2. The command line; help and version end the run at once.
    auto options = parse_command_line(args);
    if (!options) return options.error();
    if (options->help) {
        write_out(help_text(bin_name.value_or("create-kavri-app")) + "\n");
        return Error::exit_with(0);
    }
    if (options->version) {
        write_out(KAVRI_VERSION "\n");
        return Error::exit_with(0);
    }
    const FrameworkVersion version = options->kavri_version.value_or(default_framework_version);

    // 3. and 4. Where we are, and who the project is.
    auto current_dir = working_directory();
    if (!current_dir) return current_dir.error();
    auto identity = settle_identity({options->project_name, options->identifier, options->yes, options->force},
                                    *current_dir, prompts);
    if (!identity) return identity.error();

    // 5. A non-empty target needs a yes or --force. What is judged is the
    // directory that the writes will land in ("missing/.." is this one).
    const auto write_dir = resolve_target(identity->target_dir);
    KAVRI_TRY(check_path_length(write_dir));
    KAVRI_TRY(check_path_length(identity->target_dir));
    auto seen = prepare_target_directory(write_dir, *current_dir, options->yes, options->force, prompts);
    if (!seen) return seen.error();

    // 6. Package manager and template.
    auto stack = select_stack({options->manager, options->template_, options->yes, detected}, prompts);
    if (!stack) return stack.error();

    // 7. Everything a value could make the writer refuse is decided here,
    // before anything on disk changes.
    auto plan = plan_project({write_dir, stack->template_, stack->package_manager, identity->project_name,
                              identity->package_name, identity->identifier, version});
    if (!plan) return plan.error();
    KAVRI_TRY(check_descriptor_budget(plan->descriptors_needed()));

    // 8. Empty or create the target, then write.
    note_disk_changing(interrupted_messages(write_dir));
    auto target = make_target_directory_ready(write_dir, *current_dir, *seen);
    if (!target) return target.error();
    note_target_ready();
    KAVRI_TRY(write_plan(*plan, *target, seen->may_empty));
    note_project_written();

    // 9. The report is the run's last word: if it cannot be written, say so.
    Status reported;
    const TextSink out = [&reported](std::string_view text) {
        if (text.empty()) return;
        note_output_line_open(!text.ends_with('\n'));
        if (reported) reported = write_stream(Stream::Out, text);
    };
    const auto cdpath = environment_value("CDPATH");
    print_completion_report({identity->project_name, identity->target_dir, write_dir, *current_dir,
                             stack->package_manager, stack->template_, version, cdpath && !cdpath->empty()},
                            probes, out);
    if (!reported) return reported.error().context("could not write the completion report");
    return {};
}

}  // namespace kavri
