#pragma once
// Tables of what a reader of a written file should say of it: the
// "key=value" facts of pythonFacts and workbookFacts (peers.h).

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

namespace quelvo::testing {

struct FactCase {
  const char* key;
  const char* want;
};

// Each key is among the facts with the value wanted. A missing key ends the
// check with a fatal failure: call it under ASSERT_NO_FATAL_FAILURE to end
// the test there too.
template <size_t N>
void expectFacts(const std::map<std::string, std::string>& facts, const FactCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(facts.count(c.key), 1u);
    EXPECT_EQ(facts.at(c.key), c.want);
  }
}

}  // namespace quelvo::testing
