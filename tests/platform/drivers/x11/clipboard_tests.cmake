# The CLIPBOARD selection: text conversion and the target mapping without a
# server; the driver's clipboard against real peers and our fixtures.
add_gtest(charset_test SOURCES charset_test.cpp LIBS platform_x11_charset)
add_gtest(clipboard_targets_test SOURCES clipboard_targets_test.cpp LIBS platform_x11_selection)
add_gtest(clipboard_transfer_test SOURCES clipboard_transfer_test.cpp LIBS platform_x11_selection)
add_gtest(clipboard_kept_test SOURCES clipboard_kept_test.cpp LIBS platform_x11_selection)
add_gtest(clipboard_offered_test SOURCES clipboard_offered_test.cpp LIBS platform_core)

# Our fixtures: peers that misbehave on demand.
foreach(fixture clipboard_owner clipboard_requestor clipboard_manager selection_owner clipboard_storm)
  add_executable(${fixture} support/fixtures/${fixture}.cpp)
  target_compile_options(${fixture} PRIVATE ${OUR_WARNINGS})
  target_link_libraries(${fixture} PRIVATE PkgConfig::XCB)
endforeach()

# Under an X server of each test's own, with real peers and ours.
add_library(clipboard_peers STATIC support/clipboard_peers.cpp)
target_link_libraries(clipboard_peers PUBLIC x11_test_support)
target_compile_options(clipboard_peers PRIVATE ${OUR_WARNINGS})
target_compile_definitions(clipboard_peers PRIVATE TAVIK_EXE="$<TARGET_FILE:tavik>"
  PLACER_EXE="$<TARGET_FILE:tavik-place>" FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_gtest(clipboard_read_test SOURCES clipboard_read_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_read_test tavik clipboard_owner xfix)
add_gtest(clipboard_write_test SOURCES clipboard_write_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_write_test tavik tavik-place clipboard_requestor clipboard_manager clipboard_owner xfix)
add_gtest(clipboard_copyq_test SOURCES clipboard_copyq_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_copyq_test tavik tavik-place xfix)
add_gtest(clipboard_inprocess_test SOURCES clipboard_inprocess_test.cpp LIBS clipboard_peers platform_x11)
add_dependencies(clipboard_inprocess_test clipboard_owner xfix)
add_gtest(clipboard_wait_test SOURCES clipboard_wait_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_wait_test tavik tavik-place clipboard_requestor clipboard_owner xfix)
add_gtest(clipboard_xfsettingsd_test SOURCES clipboard_xfsettingsd_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_xfsettingsd_test tavik-place selection_owner xfix)
add_gtest(place_test SOURCES place_test.cpp LIBS clipboard_peers)
add_dependencies(place_test tavik tavik-place xfix)
add_gtest(clipboard_hostile_test SOURCES clipboard_hostile_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_hostile_test tavik tavik-place clipboard_owner clipboard_requestor clipboard_manager xfix)
add_gtest(clipboard_follow_test SOURCES clipboard_follow_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_follow_test tavik tavik-place clipboard_storm clipboard_requestor xfix)
add_gtest(clipboard_ask_again_test SOURCES clipboard_ask_again_test.cpp LIBS clipboard_peers)
add_dependencies(clipboard_ask_again_test tavik clipboard_owner xfix)
add_gtest(clipboard_names_test SOURCES clipboard_names_test.cpp LIBS clipboard_peers)
target_compile_definitions(clipboard_names_test PRIVATE XREFUSE_EXE="$<TARGET_FILE:xrefuse>")
add_dependencies(clipboard_names_test tavik clipboard_owner xfix xrefuse)

# The wait for a reply that the poll for events reads alone: early_read,
# preloaded, and our proxy make it so every time.
add_library(early_read MODULE support/fixtures/early_read.cpp)
target_compile_options(early_read PRIVATE ${OUR_WARNINGS})
target_link_libraries(early_read PRIVATE PkgConfig::XCB ${CMAKE_DL_LIBS})
add_gtest(wait_reply_test SOURCES wait_reply_test.cpp LIBS clipboard_peers)
target_compile_definitions(wait_reply_test PRIVATE EARLY_READ_SO="$<TARGET_FILE:early_read>"
  XREFUSE_EXE="$<TARGET_FILE:xrefuse>")
add_dependencies(wait_reply_test tavik tavik-place clipboard_owner clipboard_requestor xfix early_read xrefuse)
