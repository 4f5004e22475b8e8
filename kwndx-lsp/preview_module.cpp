#include "kwndx-lsp/preview_module.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

// The installed tree's library folder, from its top, as the build gives it.
#ifndef KWNDX_PREVIEW_LIBDIR
#define KWNDX_PREVIEW_LIBDIR "lib"
#endif

namespace {

// This program's folder, from the system's own link to it.
std::string program_folder() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// Where the module is: beside the program in the build, else under the
// installed tree's library folder, as the program's own folder gives it.
void* open_module(std::string& why) {
    std::string folder = program_folder();
    const std::string installed = std::string(KWNDX_PREVIEW_LIBDIR).append("/kwndx/kwndx-preview.so");
    const std::string beside = std::string(folder).append("/kwndx-preview.so");
    const std::string under = std::string(folder).append("/../").append(installed);
    for (const std::string& path : {beside, under}) {
        if (access(path.c_str(), R_OK) != 0) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) return module;
        const char* error = dlerror();
        why = error != nullptr ? error : path + ": cannot be loaded";
        return nullptr;
    }
    why = "kwndx-preview.so is not installed beside kwndx-lsp";
    return nullptr;
}

template <typename Call> bool take(void* module, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(module, name));
    return call != nullptr;
}

} // namespace

std::string show_program() {
    std::string beside = program_folder().append("/kwndx-show");
    return access(beside.c_str(), X_OK) == 0 ? beside : "kwndx-show";
}

const PreviewModule* preview_module(std::string& why) {
    static PreviewModule calls{};
    static bool loaded = false;
    static std::string failed;
    if (loaded) return &calls;
    if (!failed.empty()) {
        why = failed;
        return nullptr;
    }
    void* module = open_module(failed);
    if (module != nullptr &&
        !(take(module, "kwndx_preview_start", calls.start) && take(module, "kwndx_preview_address", calls.address) &&
          take(module, "kwndx_preview_update", calls.update) && take(module, "kwndx_preview_place", calls.place) &&
          take(module, "kwndx_preview_stop", calls.stop)))
        failed = "kwndx-preview.so lacks the preview's calls";
    if (module == nullptr || !failed.empty()) {
        why = failed;
        return nullptr;
    }
    loaded = true;
    return &calls;
}
