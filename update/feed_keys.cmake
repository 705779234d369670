# The update feed's three public keys, a resource the packager supplies: a
# file of three 294-byte DER keys, one after another. Without one the build
# has no keys and verifies nothing.
set(WB_UPDATE_PUBLIC_KEYS "" CACHE FILEPATH "The update feed's three public keys (3 x 294 bytes of DER)")
set(feed_key_bytes "")
if(WB_UPDATE_PUBLIC_KEYS)
  file(SIZE "${WB_UPDATE_PUBLIC_KEYS}" feed_key_size)
  if(NOT feed_key_size EQUAL 882)
    message(FATAL_ERROR "WB_UPDATE_PUBLIC_KEYS must hold three 294-byte DER keys (882 bytes)")
  endif()
  file(READ "${WB_UPDATE_PUBLIC_KEYS}" feed_key_hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," feed_key_bytes "${feed_key_hex}")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/feed_keys_resource.cpp CONTENT
"// Generated from WB_UPDATE_PUBLIC_KEYS at configure time.
#include <cstddef>
#include <cstdint>
extern const uint8_t kFeedKeysResource[] = {${feed_key_bytes} 0};
extern const size_t kFeedKeysResourceLength = sizeof(kFeedKeysResource) - 1;
")
target_sources(wb_update PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/feed_keys_resource.cpp)
