# Copies of a program on one display: the registry's records and the
# classes they carry without a server; the built programs as copies under
# an Xvfb of each test's own.
add_gtest(copies_record_test SOURCES copies_record_test.cpp LIBS platform_x11_copies_record)
add_gtest(copies_class_test SOURCES copies_class_test.cpp LIBS platform_core)

# A program on the platform whose copies say what they got, and a stranger
# that leaves bad registries.
add_windows_program(copies_probe ${CMAKE_CURRENT_SOURCE_DIR}/support/copies_probe.def)
target_sources(copies_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/copies_probe.cpp)
add_executable(copies_squat support/fixtures/copies_squat.cpp)
target_compile_options(copies_squat PRIVATE ${OUR_WARNINGS})
target_link_libraries(copies_squat PRIVATE PkgConfig::XCB)
add_gtest(copies_test SOURCES copies_test.cpp LIBS x11_test_support)
target_compile_definitions(copies_test PRIVATE TAVIK_EXE="$<TARGET_FILE:tavik>" ORMEND2_EXE="$<TARGET_FILE:ormend2>"
  PROBE_EXE="$<TARGET_FILE:copies_probe>" XFIX_EXE="$<TARGET_FILE:xfix>" SQUAT_EXE="$<TARGET_FILE:copies_squat>"
  PLACER_EXE="$<TARGET_FILE:tavik-place>" MANAGER_EXE="$<TARGET_FILE:clipboard_manager>")
add_dependencies(copies_test tavik ormend2 copies_probe copies_squat xfix tavik-place clipboard_manager)
