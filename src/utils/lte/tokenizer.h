// The tokens of an lte template and the tokeniser that cuts a whole template
// into them. Tokens are slices of the template, which must outlive them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::lte {

enum class TokenKind : unsigned char { OpenTag, CloseTag, Not, If, Variable, Else, EndIf, Text, Invalid };

struct Token {
    TokenKind kind;
    // The token's bytes in the template: the name of a Variable, the run of
    // a Text, the offending byte of an Invalid.
    std::string_view text;
    std::size_t offset;
};

// The text a token is shown as in error messages.
std::string display(const Token& token);

// Never fails: bytes that start no token inside a tag become Invalid tokens.
std::vector<Token> tokenize(std::string_view template_text);

}  // namespace kavri::lte
