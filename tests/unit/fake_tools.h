// A stand-in for the machine's tools: the probe commands that succeed are
// listed, every other one could not be started, and every command tried is
// kept.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "checks/dependency_checks.h"

namespace kavri::fakes {

// By default the Rust toolchain and the system libraries, and nothing else.
struct FakeTools {
    // Each present command and what it prints.
    std::map<std::string, std::string> present = {
        {"rustc -V", ""}, {"cargo -V", ""}, {"pkg-config webkit2gtk-4.1", ""}, {"pkg-config librsvg-2.0", ""}};
    std::multiset<std::string> asked;

    CommandRunner runner() {
        return [this](std::span<const ProcessRequest> requests) {
            std::vector<ProcessOutcome> outcomes;
            for (const auto& request : requests) {
                ProcessOutcome outcome;
                for (const auto& [program, args] : request.commands) {
                    std::string command = program;
                    for (const auto& arg : args) command += " " + arg;
                    asked.insert(command);
                    if (const auto found = present.find(command); found != present.end()) {
                        // What it prints reaches the caller through the request's scan only.
                        OutputScanner scanner(request.scan);
                        scanner.feed(found->second);
                        outcome = {ProcessEnd::Exited, 0, std::move(scanner.kept()), scanner.found(), std::nullopt};
                        break;
                    }
                }
                outcomes.push_back(outcome);
            }
            return outcomes;
        };
    }
};

}  // namespace kavri::fakes
