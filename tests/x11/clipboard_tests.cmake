# The CLIPBOARD selection: text conversion and the target mapping without a
# server; the driver's clipboard against real peers and our fixtures.
add_gtest(charset_test SOURCES charset_test.cpp LIBS platform_x11_charset)
add_gtest(clipboard_targets_test SOURCES clipboard_targets_test.cpp LIBS platform_x11_selection)
add_gtest(clipboard_transfer_test SOURCES clipboard_transfer_test.cpp LIBS platform_x11_selection)
add_gtest(clipboard_bridge_test SOURCES clipboard_bridge_test.cpp LIBS platform_core)

# Our fixtures: peers that misbehave on demand.
pkg_check_modules(XCB_CLIP REQUIRED IMPORTED_TARGET xcb)
foreach(fixture clipboard_owner clipboard_requestor clipboard_manager)
  add_executable(${fixture} fixtures/${fixture}.cpp)
  target_compile_options(${fixture} PRIVATE ${OUR_WARNINGS})
  target_link_libraries(${fixture} PRIVATE PkgConfig::XCB_CLIP)
endforeach()
