// A file replaced through its part file: the new bytes or, on a failure,
// the old file as it was, and no part file left behind either way.
#include "platform/base/replace_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFile, TheNewBytesOrTheOldFileAndNoPartLeft) {
  const fs::path dir = testing::freshDir("base", "replace");
  const fs::path file = dir / "lista.txt";
  EXPECT_FALSE(replaceFileWith(file, "uno"));
  EXPECT_FALSE(replaceFileWith(file, "dos"));
  EXPECT_EQ(testing::slurp(file), "dos");
  EXPECT_FALSE(fs::exists(partFileOf(file)));

  // A folder in the way of the rename: the old file stays and the part goes.
  const fs::path folder = dir / "carpeta";
  fs::create_directories(folder / "dentro");
  EXPECT_TRUE(replaceFileWith(folder, "tres"));
  EXPECT_TRUE(fs::is_directory(folder / "dentro"));
  EXPECT_FALSE(fs::exists(partFileOf(folder)));

  EXPECT_TRUE(replaceFileWith(dir / "no-hay" / "x.txt", "cuatro"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quelvo
