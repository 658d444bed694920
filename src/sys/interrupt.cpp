#include "sys/interrupt.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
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

std::atomic<int> starting{0};
std::atomic<bool> ending{false};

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

// The counter goes up before the end is looked at, and the end is set before
// the counter is: either the start sees the end and does not begin, or the
// end sees the start and waits for its registration.
ChildStart::ChildStart() : allowed_(true) {
    starting.fetch_add(1);
    if (ending.load()) {
        starting.fetch_sub(1);
        allowed_ = false;
    }
}

ChildStart::~ChildStart() {
    if (allowed_) starting.fetch_sub(1);
}

void end_children() {
    ending.store(true);
    // A start takes a moment; the bound only guards against a starting
    // thread that never comes back.
    for (int waited = 0; starting.load() > 0 && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill_registered_children();
}

void hold_if_ending() {
    // Nothing wakes it: the thread that is ending the run ends the process.
    while (ending.load()) std::this_thread::sleep_for(std::chrono::hours(1));
}

void end_open_output_line() {
    if (output_line_open.exchange(false)) write_out("\n");
}

void end_interrupted_run() {
    end_open_output_line();
    write_err("\x1b[?25h");
    if (!disk_changed.load()) exit_now(0);
    if (project_unfinished.load()) write_err(unfinished_message);
    exit_now(130);
}

}  // namespace kavri
