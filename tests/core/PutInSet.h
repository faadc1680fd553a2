#pragma once
// Writes one file of an atomic set, for the set's tests.

#include <gtest/gtest.h>

#include <string>

#include "commit/AtomicFileSet.h"

namespace farrowdeck::test {

inline void put(platform::AtomicFileSet& set, const std::string& path, const std::string& bytes)
{
    std::error_code error;
    platform::File file = set.create(path, 0644, error);
    ASSERT_TRUE(file.isOpen()) << error.message();
    ASSERT_TRUE(file.write(bytes.data(), static_cast<std::int64_t>(bytes.size()), error));
    ASSERT_TRUE(file.close(error));
}

}  // namespace farrowdeck::test
