/*
 * Builds the error for a name not found, passing the text through escape_controls before it is
 * placed between the color codes.
 */
#include "catalog/name_lookup.h"

#include "style/style.h"
#include "utils/quoted_value.h"

namespace kavri {

Error unknown_name(std::string_view text, std::string_view complaint, const std::vector<std::string_view>& names) {
    std::string message;
    message.append(style::YELLOW).append(escape_controls(text)).append(style::RESET).append(complaint);
    return Error(message + style::colored_list(names) + "]");
}

}  // namespace kavri
