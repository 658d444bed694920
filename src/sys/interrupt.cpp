#include "sys/interrupt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "sys/interrupt_ending.h"
#include "sys/output.h"

namespace kavri {
namespace {

// Written by the run's thread before the flag that publishes them.
InterruptedMessages messages;
std::atomic<bool> disk_changing{false};
std::atomic<int> disk_state{static_cast<int>(DiskState::Untouched)};
// The changes under way, and the furthest state one of them would lead to.
std::atomic<int> changes_in_flight{0};
std::atomic<int> in_flight_state{static_cast<int>(DiskState::Untouched)};
std::atomic<bool> output_line_open{false};
std::atomic<bool> installed{false};

std::atomic<int> starting{0};
std::atomic<bool> ending{false};

void move_on(std::atomic<int>& state, DiskState to) {
    int now = state.load();
    while (now < static_cast<int>(to) && !state.compare_exchange_weak(now, static_cast<int>(to))) {
    }
}

// The state once the changes under way have ended. One that does not end
// in time (a hung network file system) is taken to have happened: saying
// less than the disk may hold would be the worse mistake.
DiskState settled_disk_state() {
    for (int waited = 0; changes_in_flight.load() > 0 && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int state = disk_state.load();
    if (changes_in_flight.load() > 0) state = std::max(state, in_flight_state.load());
    return static_cast<DiskState>(state);
}

const std::string& message_for(DiskState state) {
    switch (state) {
        case DiskState::Untouched: return messages.untouched;
        case DiskState::PartlyEmptied: return messages.partly_emptied;
        case DiskState::Emptied: return messages.emptied;
        case DiskState::Incomplete: return messages.incomplete;
        case DiskState::Written: break;
    }
    static const std::string none;
    return none;
}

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

void note_disk_changing(InterruptedMessages told) {
    messages = std::move(told);
    disk_changing.store(true);
}

void note_target_ready() {
    int emptying = static_cast<int>(DiskState::PartlyEmptied);
    disk_state.compare_exchange_strong(emptying, static_cast<int>(DiskState::Emptied));
}

void note_project_written() {
    move_on(disk_state, DiskState::Written);
}

// The count goes up before the end is looked at, as for a child's start.
DiskChange::DiskChange(DiskState after) : after_(after) {
    changes_in_flight.fetch_add(1);
    if (ending.load()) {
        changes_in_flight.fetch_sub(1);
        hold_if_ending();
    }
    move_on(in_flight_state, after);
}

DiskChange::~DiskChange() {
    changes_in_flight.fetch_sub(1);
}

void DiskChange::done() const {
    move_on(disk_state, after_);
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

void hold_if_interrupt_coming() {
    if (!interrupt_handling_installed()) return;
    // The key reached this process as it reached the child; the watcher
    // begins the end as soon as it runs.
    for (int waited = 0; !ending.load() && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hold_if_ending();
}

void end_open_output_line() {
    if (output_line_open.exchange(false)) write_out("\n");
}

void end_interrupted_run() {
    end_open_output_line();
    write_err("\x1b[?25h");
    if (!disk_changing.load()) exit_now(0);
    const DiskState state = settled_disk_state();
    if (const auto& message = message_for(state); !message.empty()) write_err(message);
    exit_now(state == DiskState::Untouched ? 0 : 130);
}

}  // namespace kavri
