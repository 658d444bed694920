#include "utils/lte/parser.h"

#include <optional>
#include <string>

namespace kavri::lte {
namespace {

constexpr std::string_view END_OF_TEMPLATE = "end of template";

// An if block that has been opened but whose endif has not been seen yet.
struct OpenBlock {
    std::size_t if_node;
    std::optional<std::size_t> jump_node;  // set once its else has been read
};

class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    Result<std::vector<Node>> run() {
        nodes_.reserve(tokens_.size());
        while (cursor_ < tokens_.size()) KAVRI_TRY(read(tokens_[cursor_++]));
        if (!open_.empty()) return Error("expected endif, found: " + std::string(END_OF_TEMPLATE));
        return std::move(nodes_);
    }

private:
    std::string shown_at_cursor() const {
        return cursor_ < tokens_.size() ? display(tokens_[cursor_]) : std::string(END_OF_TEMPLATE);
    }

    Status read(const Token& token) {
        switch (token.kind) {
            case TokenKind::Text: nodes_.push_back({.kind = NodeKind::Text, .text = token.text}); return {};
            case TokenKind::Variable: nodes_.push_back({.kind = NodeKind::Variable, .text = token.text}); return {};
            case TokenKind::If: return open_block();
            case TokenKind::Else: return read_else(token);
            case TokenKind::EndIf: return read_endif(token);
            case TokenKind::Invalid: return Error(display(token));
            // A "!" can only follow an if; everywhere else it ends the branch
            // it stands in, which then lacks its endif.
            case TokenKind::Not: return misplaced(token);
            // The delimiters only switch the tokeniser in and out of tags.
            case TokenKind::OpenTag:
            case TokenKind::CloseTag: return {};
        }
        return {};
    }

    // A keyword that cannot stand where it is: at the top level nothing
    // expects it; inside a block the branch needed its endif first.
    Status misplaced(const Token& token) const {
        return Error((open_.empty() ? "unexpected " : "expected endif, found: ") + display(token));
    }

    // The "!" and the variable must follow the if directly, with no tag
    // delimiter in between.
    Status open_block() {
        const bool negated = cursor_ < tokens_.size() && tokens_[cursor_].kind == TokenKind::Not;
        if (negated) ++cursor_;
        if (cursor_ == tokens_.size() || tokens_[cursor_].kind != TokenKind::Variable)
            return Error("expected variable after if, found: " + shown_at_cursor());
        open_.push_back({nodes_.size(), std::nullopt});
        nodes_.push_back({.kind = NodeKind::If, .negated = negated, .text = tokens_[cursor_++].text});
        return {};
    }

    Status read_else(const Token& token) {
        if (open_.empty() || open_.back().jump_node) return misplaced(token);
        OpenBlock& block = open_.back();
        block.jump_node = nodes_.size();
        nodes_.push_back({.kind = NodeKind::Jump});
        nodes_[block.if_node].target = nodes_.size();
        return {};
    }

    Status read_endif(const Token& token) {
        if (open_.empty()) return misplaced(token);
        const OpenBlock block = open_.back();
        open_.pop_back();
        nodes_[block.jump_node.value_or(block.if_node)].target = nodes_.size();
        return {};
    }

    const std::vector<Token>& tokens_;
    std::size_t cursor_ = 0;
    std::vector<Node> nodes_;
    std::vector<OpenBlock> open_;
};

}  // namespace

Result<std::vector<Node>> parse(const std::vector<Token>& tokens) {
    return Parser(tokens).run();
}

}  // namespace kavri::lte
