# Copies of a program on one display: the registry's records and the
# classes they carry without a server; the built programs as copies under
# an Xvfb of each test's own.
add_gtest(copies_record_test SOURCES copies_record_test.cpp LIBS platform_x11_copies_record)
add_gtest(copies_class_test SOURCES copies_class_test.cpp LIBS platform_core)
