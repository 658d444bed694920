#include "sys/interrupt.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "sys/interrupt_ending.h"
#include "sys/output.h"

namespace kavri {
namespace {

// Written by the run's thread before the flags that publish it.
std::string unfinished_message;
std::atomic<bool> disk_changed{false};
std::atomic<bool> project_unfinished{false};
std::atomic<bool> output_line_open{false};
std::atomic<bool> installed{false};

}  // namespace

Status install_interrupt_handling() {
    static std::once_flag once;
    static Status outcome;
    std::call_once(once, [] {
        outcome = install_platform_interrupt_handling();
        if (outcome) installed.store(true);
    });
    return outcome;
}

bool interrupt_handling_installed() {
    return installed.load();
}

void note_disk_changing(std::string message) {
    unfinished_message = std::move(message);
    project_unfinished.store(true);
    disk_changed.store(true);
}

void note_project_written() {
    project_unfinished.store(false);
}

void note_output_line_open(bool open) {
    output_line_open.store(open);
}

void end_interrupted_run() {
    if (output_line_open.load()) write_out("\n");
    write_err("\x1b[?25h");
    if (!disk_changed.load()) exit_now(0);
    if (project_unfinished.load()) write_err(unfinished_message);
    exit_now(130);
}

}  // namespace kavri
