/*
 * Measures text in display columns rather than bytes. Both the plain width and the row layout walk
 * the string through one visitor, which skips escape sequences and hands over a width per grapheme
 * cluster, so the two agree on what each cluster takes.
 */
#include "prompt/text_width.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "sys/char_width.h"
#include "utils/grapheme.h"
#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

// ESC "[" parameters, intermediates and one final byte.
std::size_t escape_length(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '[') {
        ++end;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
    }
    // At least 1 even for an ESC that ends the text, so the caller's loop moves on; an unfinished
    // sequence takes the rest of the text.
    return end < text.size() ? end + 1 - at : text.size() - at;
}

// An emoji picture takes two columns; otherwise each character takes its
// own, except those drawn over the one before (combining marks, ZWJ).
std::size_t cluster_width(std::string_view cluster) {
    if (cluster.size() == 1 && cluster[0] >= 0x20 && cluster[0] < 0x7F) return 1;
    if (unicode::is_emoji_cluster(cluster)) return 2;
    std::size_t width = 0;
    for (std::size_t at = 0; at < cluster.size();) {
        // An extending character that opens the cluster has nothing before it to be drawn over, so
        // it counts its own width.
        const bool first = at == 0;
        const auto code_point = utf8::decode(cluster, at);
        if (!code_point) {
            ++width;
        } else if (first || !unicode::extends_cluster(*code_point)) {
            width += static_cast<std::size_t>(terminal_char_width(*code_point));
        }
    }
    return width;
}

// Calls `visit` with the width of each grapheme cluster in turn, escapes
// skipped.
template <class Visit>
void for_each_width(std::string_view text, Visit visit) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\x1b') {
            at += escape_length(text, at);
            continue;
        }
        const std::size_t end = unicode::next_grapheme_break(text, at);
        visit(cluster_width(text.substr(at, end - at)));
        at = end;
    }
}

}  // namespace

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for_each_width(text, [&](std::size_t w) { width += w; });
    return width;
}

LineLayout lay_out(std::string_view line, std::size_t cursor_column, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::size_t row = 0, column = 0, consumed = 0;
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
    for_each_width(line, [&](std::size_t w) {
        // A wide cluster moves down whole: with 5 columns, the third of three 2-column clusters
        // starts row 1. Zero-width ones stay, and an empty row is never skipped.
        if (w > 0 && column + w > columns && column > 0) {
            ++row;
            column = 0;
        }
        if (!cursor && consumed >= cursor_column) cursor = {row, column};
        column += w;
        consumed += w;
    });
    // A cursor past a full last row stands at the start of the next, a row not counted in the
    // total.
    if (!cursor) cursor = column >= columns ? std::pair{row + 1, std::size_t{0}} : std::pair{row, column};
    return {row + 1, cursor->first, cursor->second};
}

}  // namespace kavri::prompt
