/*
 * Renders a template in three passes: tokenising, parsing into a flat node list, then walking that
 * list to build the output. Blocks survive only as forward jumps between node indexes. An error in
 * parsing or evaluation ends the run without partial text.
 */
#include "utils/lte/lte.h"

#include "utils/lte/parser.h"
#include "utils/lte/tokenizer.h"
#include "utils/utf8.h"

namespace kavri::lte {
namespace {

// The pointer refers into `context`, so it is valid only while that entry exists.
Result<const std::string*> lookup(std::string_view name, const TemplateContext& context) {
    KAVRI_TRY(utf8::validate(name));
    const auto found = context.find(name);
    if (found == context.end()) return Error("Unrecognized variable: " + std::string(name));
    return &found->second;
}

// Only an empty value and exactly "false" are false; "0" and "False" count as true.
bool is_true(std::string_view value) {
    return !value.empty() && value != "false";
}

// Jumps only go forward, so every node is visited at most once.
Result<std::string> evaluate(const std::vector<Node>& nodes, const TemplateContext& context, std::size_t size_hint) {
    std::string out;
    out.reserve(size_hint);
    for (std::size_t at = 0; at < nodes.size();) {
        const Node& node = nodes[at];
        if (node.kind == NodeKind::Text) {
            out += node.text;
        } else if (node.kind == NodeKind::Jump) {
            at = node.target;
            continue;
        } else {
            // Names in a skipped branch are never looked up, so an unknown one there raises no
            // error.
            auto value = lookup(node.text, context);
            if (!value) return value.error();
            if (node.kind == NodeKind::Variable) {
                out += **value;
            } else if (is_true(**value) == node.negated) {
                // The condition failed: go on after the else, or after the endif without one.
                at = node.target;
                continue;
            }
        }
        ++at;
    }
    KAVRI_TRY(utf8::validate(out));
    return out;
}

}  // namespace

std::string TemplateParseError::display() const {
    return "Failed to parse template: " + message;
}

Result<std::string> render(std::string_view template_text, const TemplateContext& context) {
    const std::vector<Token> tokens = tokenize(template_text);
    auto nodes = parse(tokens);
    if (!nodes) return nodes.error();
    return evaluate(*nodes, context, template_text.size());
}

}  // namespace kavri::lte
