#include "curl_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tova::ai {

namespace {

#ifdef _WIN32
void* open_library(const char* name) {
  return reinterpret_cast<void*>(LoadLibraryA(name));
}
void* find_symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
std::string last_load_error() {
  return "error " + std::to_string(GetLastError());
}
constexpr std::initializer_list<const char*> kPlatformNames = {"libcurl.dll", "libcurl-x64.dll",
                                                               "libcurl-4.dll"};
#else
void* open_library(const char* name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}
void* find_symbol(void* library, const char* name) {
  return dlsym(library, name);
}
std::string last_load_error() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}
#ifdef __APPLE__
constexpr std::initializer_list<const char*> kPlatformNames = {"libcurl.4.dylib"};
#else
constexpr std::initializer_list<const char*> kPlatformNames = {"libcurl.so.4",
                                                               "libcurl-gnutls.so.4"};
#endif
#endif

template <class Fn>
void resolve(void* library, const char* name, Fn& slot, std::string& missing) {
  slot = reinterpret_cast<Fn>(find_symbol(library, name));
  if (slot == nullptr && missing.empty()) missing = name;
}

}  // namespace

Result<CurlLibrary> load_curl_library(std::initializer_list<const char*> names) {
  void* library = nullptr;
  std::string opened;
  std::string tried;
  std::string reason;
  for (const char* name : names) {
    library = open_library(name);
    if (library != nullptr) {
      opened = name;
      break;
    }
    tried += tried.empty() ? name : std::string(", ") + name;
    reason = last_load_error();
  }
  if (library == nullptr) {
    return fail("the HTTP library libcurl could not be loaded (" + tried + "): " + reason);
  }

  CurlLibrary api{};
  std::string missing;
#define TOVA_CURL_RESOLVE(member) resolve(library, "curl_" #member, api.member, missing)
  TOVA_CURL_RESOLVE(global_init);
  TOVA_CURL_RESOLVE(version_info);
  TOVA_CURL_RESOLVE(share_init);
  TOVA_CURL_RESOLVE(share_setopt);
  TOVA_CURL_RESOLVE(url);
  TOVA_CURL_RESOLVE(url_set);
  TOVA_CURL_RESOLVE(url_cleanup);
  TOVA_CURL_RESOLVE(url_strerror);
  TOVA_CURL_RESOLVE(easy_init);
  TOVA_CURL_RESOLVE(easy_setopt);
  TOVA_CURL_RESOLVE(easy_getinfo);
  TOVA_CURL_RESOLVE(easy_strerror);
  TOVA_CURL_RESOLVE(easy_cleanup);
  TOVA_CURL_RESOLVE(slist_append);
  TOVA_CURL_RESOLVE(slist_free_all);
  TOVA_CURL_RESOLVE(multi_init);
  TOVA_CURL_RESOLVE(multi_add_handle);
  TOVA_CURL_RESOLVE(multi_remove_handle);
  TOVA_CURL_RESOLVE(multi_perform);
  TOVA_CURL_RESOLVE(multi_poll);
  TOVA_CURL_RESOLVE(multi_wakeup);
  TOVA_CURL_RESOLVE(multi_info_read);
  TOVA_CURL_RESOLVE(multi_strerror);
  TOVA_CURL_RESOLVE(multi_cleanup);
#undef TOVA_CURL_RESOLVE
  // A library without one of them is left loaded: unloading a library whose initialisers
  // have run is not safe, and this is an error the user must fix anyway.
  if (!missing.empty()) {
    return fail("the HTTP library " + opened + " has no " + missing +
                ": it is not libcurl 7.85.0 or newer");
  }
  const curl_version_info_data* info = api.version_info(CURLVERSION_NOW);
  if (info == nullptr || info->version_num < kMinCurlVersion) {
    return fail(
        "the HTTP library " + opened + " is libcurl " +
        (info != nullptr && info->version != nullptr ? info->version : "(unknown version)") +
        ": 7.85.0 or newer is needed");
  }
  return api;
}

const Result<CurlLibrary>& curl_library() {
  static const Result<CurlLibrary> loaded = load_curl_library(kPlatformNames);
  return loaded;
}

}  // namespace tova::ai
