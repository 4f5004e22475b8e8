#include "libkwndx/file_names.h"

namespace {

// Where the last component of a path begins: a '.' in a folder's name is
// not the start of an extension.
std::size_t last_component(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::size_t first_dot(const std::string& name) { return name.find('.', last_component(name)); }

std::string with_default_extension(const char* argument, const char* extension) {
    std::string name = argument;
    if (first_dot(name) == std::string::npos) name += extension;
    return name;
}

// The first argument cut at the first '.' of its last component: the name
// that gives both files their default extensions.
std::string name_stem(const char* first) {
    std::string name = first;
    return name.substr(0, first_dot(name));
}

} // namespace

std::string message_file_name(const char* first) { return with_default_extension(first, ".MSG"); }

std::string index_file_name(const char* first, const char* second) {
    if (second != nullptr) return with_default_extension(second, ".NDX");
    return name_stem(first) + ".NDX";
}
