#include "prompt/line_view.h"

#include <algorithm>

#include "prompt/text_width.h"
#include "utils/grapheme.h"
#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

// The bytes of the grapheme cluster or CSI sequence that starts at `at`.
std::size_t unit_length(std::string_view text, std::size_t at) {
    if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
        // A sequence cut off before its final byte runs to the end of the text, so the length
        // never passes it.
        return std::min(end + 1, text.size()) - at;
    }
    return unicode::next_grapheme_break(text, at) - at;
}

bool is_csi(std::string_view unit) {
    return unit.size() >= 2 && unit[0] == '\x1b' && unit[1] == '[';
}

}  // namespace

std::size_t shared_start(std::string_view a, std::string_view b) {
    std::size_t at = 0, shared = 0;
    bool painted = false;
    while (at < a.size() && at < b.size()) {
        const std::size_t length = unit_length(a, at);
        if (unit_length(b, at) != length || a.substr(at, length) != b.substr(at, length)) break;
        const std::string_view unit = a.substr(at, length);
        if (is_csi(unit) && unit.back() == 'm') painted = unit != "\x1b[0m" && unit != "\x1b[m";
        at += length;
        if (!painted) shared = at;
    }
    return shared;
}

bool narrow_characters_only(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = unit_length(text, at);
        const std::string_view unit = text.substr(at, length);
        const bool plain = static_cast<unsigned char>(unit[0]) >= 0x20 && unit[0] != 0x7f;
        if (!is_csi(unit) && (!plain || length != utf8::sequence_length(unit[0]) || display_width(unit) != 1))
            return false;
        at += length;
    }
    return true;
}

std::size_t fitting_start(std::string_view text, std::size_t columns) {
    std::size_t at = 0, width = 0;
    while (at < text.size()) {
        const std::size_t length = unit_length(text, at);
        width += display_width(text.substr(at, length));
        // The unit that overflows is counted but not kept. Units of no width after a full row
        // still are, such as a colour reset.
        if (width > columns) break;
        at += length;
    }
    return at;
}

std::size_t fitting_end(std::string_view text, std::size_t columns) {
    std::size_t at = text.size(), width = 0;
    while (at > 0) {
        const std::size_t start = unicode::previous_grapheme_break(text, at);
        width += display_width(text.substr(start, at - start));
        if (width > columns) break;
        at = start;
    }
    return at;
}

std::string shortened(std::string_view text, std::size_t columns, std::string_view cut) {
    columns = std::max<std::size_t>(columns, 1);
    if (fitting_start(text, columns) == text.size()) return std::string(text);
    return std::string(text.substr(0, fitting_start(text, columns - 1))).append(cut);
}

std::vector<std::string> folded(std::string_view line, std::size_t columns, std::size_t indent) {
    columns = std::max<std::size_t>(columns, 1);
    indent = indent < columns ? indent : 0;
    std::vector<std::string> rows;
    std::string margin;
    while (true) {
        std::size_t end = fitting_start(line, columns - margin.size());
        // Not one cluster fits beside the indent: that row goes without it,
        // and a cluster wider than a whole row takes a row of its own.
        if (end == 0 && !line.empty()) {
            margin.clear();
            end = fitting_start(line, columns);
            if (end == 0) end = unit_length(line, 0);
        }
        if (end == line.size()) {
            rows.push_back(margin + std::string(line));
            return rows;
        }
        // A blank within the row's text, not the one after the line's mark.
        std::size_t blank = line.rfind(' ', end);
        if (blank == std::string_view::npos || display_width(line.substr(0, blank)) <= indent) blank = end;
        rows.push_back(margin + std::string(line.substr(0, blank)));
        line.remove_prefix(blank < end || line[blank] == ' ' ? blank + 1 : blank);
        margin.assign(indent, ' ');
    }
}

VisiblePart visible_part(std::string_view before, std::string_view after, std::size_t columns,
                         std::string_view cut) {
    columns = std::max<std::size_t>(columns, 1);
    // Each side measured only as far as it could be shown.
    const std::string_view tail = before.substr(fitting_end(before, columns + 1));
    const std::string_view head = after.substr(0, fitting_start(after, columns + 1));
    const std::size_t before_width = display_width(tail), after_width = display_width(head);
    if (tail.size() == before.size() && head.size() == after.size() && before_width + after_width <= columns)
        return {std::string(before).append(after), before.size()};
    // The cursor keeps at least half the row after it while text follows,
    // and half before it while text precedes.
    const std::size_t after_room = after_width < columns ? columns - after_width : 0;
    const std::size_t left = std::min(before_width, std::max(columns - columns / 2, after_room));
    const std::size_t right = columns - left;
    VisiblePart part{{}, 0};
    if (left > 0 && (left < before_width || tail.size() < before.size())) {
        part.text.append(cut).append(before.substr(fitting_end(before, left - 1)));
    } else if (left > 0) {
        part.text.append(tail);
    }
    part.cursor = part.text.size();
    if (right > 0 && (right < after_width || head.size() < after.size())) {
        part.text.append(after.substr(0, fitting_start(after, right - 1))).append(cut);
    } else if (right > 0) {
        part.text.append(head);
    }
    return part;
}

}  // namespace kavri::prompt
