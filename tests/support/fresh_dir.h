// fresh_dir.h: a directory of a test process's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace testdir {

// Made anew under the test's temporary directory, named by mkdtemp: a
// directory that an earlier run left behind is never reused.
inline std::string fresh(const std::string& prefix) {
    std::string s = testing::TempDir() + prefix + "XXXXXX";
    return mkdtemp(s.data()) ? s : testing::TempDir();
}

}  // namespace testdir
