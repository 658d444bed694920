// The parsed form of an lte template: a flat list of nodes in which an if
// block is its condition, its branches and forward jumps, so parsing,
// evaluating and destroying a template never recurse, however deep it nests.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "utils/error.h"
#include "utils/lte/tokenizer.h"

namespace kavri::lte {

enum class NodeKind : unsigned char {
    Text,      // text: the bytes to copy
    Variable,  // text: the name whose value is inserted
    If,        // text: the name tested; when the branch is not taken, go on at `target`
    Jump,      // ends a then-branch that has an else-branch: go on at `target`
};

struct Node {
    NodeKind kind;
    bool negated = false;
    std::string_view text = {};
    // An index into the node list, only ever past the node itself.
    std::size_t target = 0;
};

// The nodes of the whole token list, or the first syntax error.
Result<std::vector<Node>> parse(const std::vector<Token>& tokens);

}  // namespace kavri::lte
