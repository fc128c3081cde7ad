// libcurl is opened when the first request needs it: what the loader answers for a missing
// library, a library that is not libcurl, and the real one.
#include "curl_library.h"

#include <string>

#include <gtest/gtest.h>

namespace tova::ai {
namespace {

bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

#if defined(__linux__)
TEST(AiCurlLibrary, TheLoaderNamesWhatFailedAndTriesTheNextName) {
  const auto absent = load_curl_library({"libtova-absent.so.0", "libtova-absent.so.1"});
  ASSERT_FALSE(absent.ok());
  EXPECT_TRUE(contains(absent.error, "libcurl could not be loaded")) << absent.error;
  EXPECT_TRUE(contains(absent.error, "libtova-absent.so.0, libtova-absent.so.1")) << absent.error;

  // A library that opens but is not libcurl.
  const auto other = load_curl_library({"libm.so.6"});
  ASSERT_FALSE(other.ok());
  EXPECT_TRUE(contains(other.error, "has no curl_global_init")) << other.error;

  const auto found = load_curl_library({"libtova-absent.so.0", "libcurl.so.4"});
  ASSERT_TRUE(found.ok()) << found.error;
  const curl_version_info_data* info = found->version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  EXPECT_GE(info->version_num, kMinCurlVersion);
}
#endif

TEST(AiCurlLibrary, TheProcessLibraryIsLoadedOnceAndKept) {
  const Result<CurlLibrary>& first = curl_library();
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(&curl_library(), &first);
  EXPECT_NE(first->easy_init, nullptr);
}

}  // namespace
}  // namespace tova::ai
