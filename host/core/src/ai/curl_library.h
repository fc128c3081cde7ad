#pragma once

#include <initializer_list>
#include <string>

#include <curl/curl.h>

#include <tova/result.h>

namespace tova::ai {

// The libcurl functions the HTTP client calls, resolved from the shared library when the
// first request needs them. Linking libcurl into the program would load it and its twenty
// or so dependencies (TLS, LDAP, SSH, IDN...) before main on every start, about 9 ms of a
// start-up that never touches the network; the header only gives the types.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// The oldest libcurl whose options the client relies on (CURLOPT_PROTOCOLS_STR).
inline constexpr unsigned kMinCurlVersion = 0x075500;  // 7.85.0

// Loads the first of `names` that opens, checks its version and resolves every function.
// The library stays loaded for the life of the process.
Result<CurlLibrary> load_curl_library(std::initializer_list<const char*> names);

// The process's libcurl under its platform names, loaded once (on the first call, from any
// thread); a failure is kept and answered again.
const Result<CurlLibrary>& curl_library();

}  // namespace tova::ai
