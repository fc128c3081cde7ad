# Embeds the menu label table (menu_labels.json) into the core at build time.
#
# Usage, after add_library(<core target> ...):  tova_menu_embed_labels(<core target>)
include_guard(GLOBAL)

set(TOVA_MENU_LABELS_JSON "${CMAKE_CURRENT_LIST_DIR}/menu_labels.json" CACHE INTERNAL "")

function(tova_menu_embed_labels target)
  set(json "${TOVA_MENU_LABELS_JSON}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json}")
  file(READ "${json}" TOVA_MENU_LABELS_TEXT)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/menu_labels_data.cpp")
  file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT [[
// Generated from menu_labels.json at configure time; edit that file instead.
#include <string_view>

namespace tova::menu::detail {
extern const std::string_view kMenuLabelsJson;
const std::string_view kMenuLabelsJson = R"tova_labels(@TOVA_MENU_LABELS_TEXT@)tova_labels";
}  // namespace tova::menu::detail
]])
  target_sources(${target} PRIVATE "${out}")
endfunction()
