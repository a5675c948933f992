// The screen-cast portal's restore token between runs: where it is kept, that only its owner can
// read it, that a newer one replaces it whole, and that what is not a token is never sent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/screen_cast_token.h"
#include "tests/support/temp_folder.h"

namespace {

// Sets (or, with nothing, unsets) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (before_) ::setenv(name_, before_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

mode_t Permissions(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ScreenCastToken : public ::testing::Test {
 protected:
  const std::string root_ = testsupport::MakeTempFolder("vorlix-token");
  ScopedEnv state_{"XDG_STATE_HOME", root_ + "/state"};
  ScopedEnv home_{"HOME", root_ + "/home"};
};

TEST_F(ScreenCastToken, WhereItIsKept) {
  struct Case {
    std::optional<std::string> state, home;
    std::string expected;  // under root_, or empty for nowhere
  };
  const Case cases[] = {
      {"/S", "/H", "/S/vorlix/screen-cast-token"},
      {std::nullopt, "/H", "/H/.local/state/vorlix/screen-cast-token"},
      {"", "/H", "/H/.local/state/vorlix/screen-cast-token"},
      // A relative XDG path is not to be used.
      {"relative/state", "/H", "/H/.local/state/vorlix/screen-cast-token"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "relative-home", ""},
  };
  for (const Case& c : cases) {
    const ScopedEnv state("XDG_STATE_HOME", c.state);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::ScreenCastTokenPath(), c.expected)
        << c.state.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST_F(ScreenCastToken, IsKeptForItsOwnerAloneAndTheNewestReplacesIt) {
  EXPECT_EQ(platform::ReadScreenCastToken(), "");  // none yet
  std::string why;
  ASSERT_TRUE(platform::KeepScreenCastToken("8f2b6f3e-1c7a-4d7e-9a51-2b0c3d4e5f60", why)) << why;
  const std::string path = platform::ScreenCastTokenPath();
  EXPECT_EQ(path, root_ + "/state/vorlix/screen-cast-token");
  EXPECT_EQ(Permissions(path), 0600u);
  EXPECT_EQ(Permissions(root_ + "/state/vorlix"), 0700u);
  EXPECT_EQ(platform::ReadScreenCastToken(), "8f2b6f3e-1c7a-4d7e-9a51-2b0c3d4e5f60");

  ASSERT_TRUE(platform::KeepScreenCastToken("second", why)) << why;
  EXPECT_EQ(platform::ReadScreenCastToken(), "second");
  // Nothing of the writing is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_ + "/state/vorlix")) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(ScreenCastToken, WhatIsNotATokenIsNeitherReadNorKept) {
  std::string why;
  ASSERT_TRUE(platform::KeepScreenCastToken("good", why)) << why;
  const std::string path = platform::ScreenCastTokenPath();
  const struct {
    std::string text, expected;
  } files[] = {
      {"token-with-newline\n", "token-with-newline"},
      {"", ""},
      {"two words", ""},
      {"control\x01", ""},
      {std::string(5000, 'a'), ""},
  };
  for (const auto& file : files) {
    WriteFile(path, file.text);
    EXPECT_EQ(platform::ReadScreenCastToken(), file.expected) << file.text.substr(0, 40);
  }
  // A link in its place is not followed: the file is ours, not something it points at.
  WriteFile(root_ + "/elsewhere", "someone-elses");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(root_ + "/elsewhere", path);
  EXPECT_EQ(platform::ReadScreenCastToken(), "");

  for (const std::string token : {"", "with space", "line\nbreak"}) {
    why.clear();
    EXPECT_FALSE(platform::KeepScreenCastToken(token, why)) << token;
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(ScreenCastToken, AFolderThatCannotBeMadeIsSaid) {
  WriteFile(root_ + "/state", "a file where the folder would go");
  std::string why;
  EXPECT_FALSE(platform::KeepScreenCastToken("token", why));
  EXPECT_NE(why.find(root_ + "/state/vorlix"), std::string::npos) << why;
  EXPECT_EQ(platform::ReadScreenCastToken(), "");
}

}  // namespace
