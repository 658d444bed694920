// Stand-ins for the terminal in tests: a Prompter that records every
// question with what was offered and hands out scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "prompt/prompter.h"

namespace kavri::fakes {

struct AskedQuestion {
    enum class Kind { Text, Select, Confirm };
    Kind kind;
    std::string question;
    std::string default_value;            // text questions
    std::vector<std::string> items;       // selections
    std::vector<std::string> rejections;  // validator messages for rejected text answers
};

// A question beyond the script fails the test and answers with an error,
// as a terminal that cannot prompt would.
class FakePrompter final : public Prompter {
public:
    // A typed line (empty for Enter), a selected index, or a yes/no key.
    using Answer = std::variant<std::string, std::size_t, bool, Error>;

    explicit FakePrompter(std::vector<Answer> script = {}) : script_(script.begin(), script.end()) {}

    const std::vector<AskedQuestion>& asked() const { return asked_; }
    bool script_used_up() const { return script_.empty(); }

    std::vector<std::string> questions() const {
        std::vector<std::string> texts;
        for (const auto& q : asked_) texts.push_back(q.question);
        return texts;
    }

    // Like the terminal: an empty line gives the default, and a rejected
    // answer is asked again with the next line of the script.
    Result<std::string> text(std::string_view question, std::string_view default_value,
                             const Validator& validator) override {
        asked_.push_back({AskedQuestion::Kind::Text, std::string(question), std::string(default_value), {}, {}});
        for (;;) {
            auto line = take<std::string>();
            if (!line) return line.error();
            std::string answer = line->empty() ? std::string(default_value) : *line;
            auto rejection = validator ? validator(answer) : std::nullopt;
            if (!rejection) return answer;
            asked_.back().rejections.push_back(*rejection);
        }
    }

    Result<std::size_t> select(std::string_view question, const std::vector<std::string>& items) override {
        asked_.push_back({AskedQuestion::Kind::Select, std::string(question), {}, items, {}});
        auto index = take<std::size_t>();
        if (index) {
            EXPECT_LT(*index, items.size()) << question;
        }
        return index;
    }

    Result<bool> confirm(std::string_view question) override {
        asked_.push_back({AskedQuestion::Kind::Confirm, std::string(question), {}, {}, {}});
        return take<bool>();
    }

private:
    template <class T>
    Result<T> take() {
        if (script_.empty()) {
            ADD_FAILURE() << "unexpected question: " << asked_.back().question;
            return Error("no scripted answer");
        }
        Answer answer = std::move(script_.front());
        script_.pop_front();
        if (auto* error = std::get_if<Error>(&answer)) return *error;
        if (auto* value = std::get_if<T>(&answer)) return *value;
        ADD_FAILURE() << "scripted answer of the wrong kind for: " << asked_.back().question;
        return Error("scripted answer of the wrong kind");
    }

    std::deque<Answer> script_;
    std::vector<AskedQuestion> asked_;
};

inline FakePrompter::Answer choice(std::size_t index) {
    return index;
}

}  // namespace kavri::fakes
