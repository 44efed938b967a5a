/*
 * Answers each query with an empty string, whatever the arguments.
 */
#include "Registry.h"

namespace tsm::platform {

std::string RegGetString(std::string_view, std::string_view) {
    return {};
}

}  // namespace tsm::platform
