# The trace page's writer: its output read back as JSON (nlohmann-json).
# Included by this folder's CMakeLists.txt.
find_package(nlohmann_json REQUIRED)
add_library(tracepage_read STATIC ${CMAKE_CURRENT_LIST_DIR}/support/page_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/json_read.cpp)
target_include_directories(tracepage_read PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
# The trace's JSON turned back into bytes: the one table of Windows-1252 (a header).
target_include_directories(tracepage_read PRIVATE ${PROJECT_SOURCE_DIR}/platform/core)
target_compile_options(tracepage_read PRIVATE ${OUR_WARNINGS})
target_link_libraries(tracepage_read PUBLIC nlohmann_json::nlohmann_json)

# In-process: the writer's parts, and ormend2's demo run.
add_gtest(tracepage_writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/ormend2/support/fake_clock.cpp
  LIBS ormend2_code ormend2_module test_harness platform_tracepage tracepage_read)
target_compile_definitions(tracepage_writer_test PRIVATE DEMO_SCRIPT="${PROJECT_SOURCE_DIR}/docs/ormend2-demo.script")

# The built executables: refused starts, lost pages, a hostile clipboard.
add_gtest(tracepage_writer_blackbox_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_blackbox_test.cpp LIBS tracepage_read)
target_compile_definitions(tracepage_writer_blackbox_test PRIVATE TAVIK_EXE="$<TARGET_FILE:tavik>"
  ORMEND2_EXE="$<TARGET_FILE:ormend2>" HOSTILE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/support/hostile.script")
add_dependencies(tracepage_writer_blackbox_test tavik ormend2)

# On a real X server of the test's own.
add_gtest(tracepage_writer_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_x11_test.cpp LIBS x11_test_support tracepage_read)

# The trace's JSON from the built executables: read back into the text trace, refused and lost files.
add_gtest(tracejson_blackbox_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_blackbox_test.cpp LIBS tracepage_read)
target_compile_definitions(tracejson_blackbox_test PRIVATE TAVIK_EXE="$<TARGET_FILE:tavik>"
  ORMEND2_EXE="$<TARGET_FILE:ormend2>" HOSTILE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/support/hostile.script"
  DEMO_SCRIPT="${PROJECT_SOURCE_DIR}/docs/ormend2-demo.script")
target_include_directories(tracejson_blackbox_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/ormend2/support)
add_dependencies(tracejson_blackbox_test tavik ormend2)

# The trace's JSON on a real X server of the test's own.
add_gtest(tracejson_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_x11_test.cpp LIBS x11_test_support tracepage_read)

# The trace's JSON writer in-process, through the real trace.
add_gtest(tracejson_writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_writer_test.cpp LIBS platform_tracepage tracepage_read)
