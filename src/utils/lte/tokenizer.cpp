/*
 * Cuts a template into tokens in one pass with two states: outside a tag, where everything up to
 * the next "{%" is one Text, and inside one, where white space only separates tokens. run() picks
 * the reader by in_tag_, and the readers advance pos_ through emit(), so tokens come in template
 * order. "a{%if x%}" gives Text at 0, OpenTag at 1, If at 3, Variable at 6 and CloseTag at 7.
 * display() turns a token into the words an error message shows.
 */
#include "utils/lte/tokenizer.h"

#include <array>

#include "utils/unicode.h"
#include "utils/utf8.h"

namespace kavri::lte {
namespace {

enum ByteClass : unsigned char { Other, Space, Letter, Digit };

// Bytes are classified on their own, as the Latin-1 character of the same
// code point, so a table over the 256 values answers every question.
const std::array<ByteClass, 256>& byte_classes() {
    static const std::array<ByteClass, 256> table = [] {
        // Value-initialising sets every entry to Other, the zero enumerator, so bytes that match
        // no test below need no branch.
        std::array<ByteClass, 256> classes{};
        for (char32_t c = 0; c < 256; ++c) {
            if ((c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0)
                classes[c] = Space;
            else if (c == U'_' || unicode::is_alphabetic(c))
                classes[c] = Letter;
            else if (unicode::is_numeric(c))
                classes[c] = Digit;
        }
        return classes;
    }();
    return table;
}

struct Keyword {
    std::string_view word;
    TokenKind kind;
};
constexpr Keyword KEYWORDS[] = {{"if", TokenKind::If}, {"else", TokenKind::Else}, {"endif", TokenKind::EndIf}};

// Compares whole words and minds case: "IF" and "iffy" are both Variables.
TokenKind word_kind(std::string_view word) {
    for (const auto& keyword : KEYWORDS)
        if (keyword.word == word) return keyword.kind;
    return TokenKind::Variable;
}

constexpr std::string_view OPEN_TAG = "{%";
constexpr std::string_view CLOSE_TAG = "%}";

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    std::vector<Token> run() {
        while (true) {
            if (in_tag_) skip_space();
            // Tested after the space is skipped, because the readers look at text_[pos_] without a
            // range check. The tokens are moved out, so a Tokenizer is good for one run.
            if (pos_ == text_.size()) return std::move(tokens_);
            in_tag_ ? read_in_tag() : read_outside_tag();
        }
    }

private:
    bool at(std::string_view delimiter) const { return text_.substr(pos_).starts_with(delimiter); }

    void emit(TokenKind kind, std::size_t length) {
        tokens_.push_back({kind, text_.substr(pos_, length), pos_});
        pos_ += length;
    }

    void skip_space() {
        while (pos_ < text_.size() && class_of(text_[pos_]) == Space) ++pos_;
    }

    // Outside a tag only "{%" means anything; a "!" or "%}" there is text
    // like any other, so no template text is silently swallowed.
    void read_outside_tag() {
        if (at(OPEN_TAG)) {
            emit(TokenKind::OpenTag, OPEN_TAG.size());
            in_tag_ = true;
            return;
        }
        // No tag starts at pos_ here, so the Text holds at least one byte and the loop in run()
        // moves on.
        const std::size_t end = text_.find(OPEN_TAG, pos_);
        emit(TokenKind::Text, (end == std::string_view::npos ? text_.size() : end) - pos_);
    }

    void read_in_tag() {
        if (text_[pos_] == '!') {
            emit(TokenKind::Not, 1);
        } else if (at(CLOSE_TAG)) {
            emit(TokenKind::CloseTag, CLOSE_TAG.size());
            in_tag_ = false;
        } else if (at(OPEN_TAG)) {
            emit(TokenKind::OpenTag, OPEN_TAG.size());
        } else if (class_of(text_[pos_]) == Letter) {
            std::size_t end = pos_ + 1;
            while (end < text_.size() && (class_of(text_[end]) == Letter || class_of(text_[end]) == Digit)) ++end;
            emit(word_kind(text_.substr(pos_, end - pos_)), end - pos_);
        } else {
            // Takes a single byte. A digit cannot start a name, so "1a" gives an Invalid "1" and
            // then the Variable "a".
            emit(TokenKind::Invalid, 1);
        }
    }

    ByteClass class_of(char byte) const { return classes_[static_cast<unsigned char>(byte)]; }

    const std::array<ByteClass, 256>& classes_ = byte_classes();
    std::string_view text_;
    std::size_t pos_ = 0;
    bool in_tag_ = false;
    std::vector<Token> tokens_;
};

}  // namespace

std::string display(const Token& token) {
    switch (token.kind) {
        case TokenKind::OpenTag: return std::string(OPEN_TAG);
        case TokenKind::CloseTag: return std::string(CLOSE_TAG);
        case TokenKind::Not: return "!";
        case TokenKind::If: return "if";
        case TokenKind::Else: return "else";
        case TokenKind::EndIf: return "endif";
        case TokenKind::Text: return "(text)";
        case TokenKind::Variable: return utf8::lossy(token.text) + " (variable)";
        case TokenKind::Invalid: {
            std::string shown = "invalid token ";
            // The byte is shown as the Latin-1 character it was classified as: 0xE9 appears as
            // "é". Offsets count from 0, the position shown from 1.
            utf8::append(shown, static_cast<unsigned char>(token.text.front()));
            return shown + " at " + std::to_string(token.offset + 1);
        }
    }
    return {};
}

std::vector<Token> tokenize(std::string_view template_text) {
    return Tokenizer(template_text).run();
}

}  // namespace kavri::lte
