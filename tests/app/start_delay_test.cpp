// The start delay's pieces that need no screen: the command socket's request line, and where
// the count's badge stands beside the area.
#include <gtest/gtest.h>

#include "app/window_command_protocol.h"
#include "widgets/countdown_badge.h"

namespace {

TEST(StartDelay, ARequestCarriesItsDelayAndAnUnreadableOneIsNoDelay) {
  namespace command = app::window_command;
  EXPECT_EQ(command::RequestLine("to-file", std::nullopt), "to-file");
  EXPECT_EQ(command::RequestLine("to-file", 3), "to-file 3");
  struct Case {
    const char* line;
    const char* command;
    std::optional<int> delay;
  };
  const Case cases[] = {
      {"to-file", "to-file", std::nullopt},
      {"start-recording 10", "start-recording", 10},
      {"clipboard 0", "clipboard", 0},
      // What a window must not wait for, or cannot read, leaves the line an unknown command.
      {"to-file 11", "to-file 11", std::nullopt},
      {"to-file -1", "to-file -1", std::nullopt},
      {"to-file 3x", "to-file 3x", std::nullopt},
      {"to-file ", "to-file ", std::nullopt},
      {"to-file 99999999999999999999", "to-file 99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    const command::Request request = command::ParseRequest(c.line);
    EXPECT_EQ(request.command, c.command) << c.line;
    EXPECT_EQ(request.delaySeconds, c.delay) << c.line;
  }
}

TEST(StartDelay, TheBadgeStandsBesideTheAreaAndOnTheScreen) {
  const QRect screen(0, 0, 1000, 800);
  const QSize badge(56, 56);
  struct Case {
    const char* name;
    QRect area;
    QPoint expected;
  };
  const Case cases[] = {
      {"right of its top", {100, 100, 200, 150}, {306, 100}},
      {"left when the right is full", {800, 100, 200, 150}, {738, 100}},
      {"above when both sides are full", {10, 300, 980, 100}, {10, 238}},
      {"below when only that is free", {10, 0, 980, 100}, {10, 106}},
      {"a top above the screen kept on it", {100, -50, 200, 150}, {306, 0}},
      {"inside the whole screen's top-right corner", {0, 0, 1000, 800}, {938, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widgets::BadgePosition(c.area, badge, screen), c.expected) << c.name;
  }
}

}  // namespace
