# The x11 driver's internals, in this process under an Xvfb of each test's own.
add_library(x11_driver_fixture STATIC support/driver_fixture.cpp)
target_compile_options(x11_driver_fixture PRIVATE ${OUR_WARNINGS})
target_link_libraries(x11_driver_fixture PUBLIC x11_test_support platform_x11 PkgConfig::XCB)
add_gtest(driver_present_test SOURCES driver_present_test.cpp LIBS x11_driver_fixture)
add_gtest(driver_poll_test SOURCES driver_poll_test.cpp LIBS x11_driver_fixture)
