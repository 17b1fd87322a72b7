/*
 * Checks the application context when it is built directly, when its configuration text is
 * malformed, and when it is built on a thread of its own. The threaded tests hand a builder and a
 * stack size to build_context_on_thread and get back either a context or an error text, so a
 * builder's exception must not escape to the caller.
 */
#include "lib/context.h"

#include <gtest/gtest.h>

#include "lib/context_thread.h"

namespace vorn {
namespace {

TEST(Context, MainWindowAsConfigured) {
  app_context ctx = build_context();
  EXPECT_EQ(ctx.package.product_name, "Vorn Do");
  EXPECT_EQ(ctx.package.version, "2.2.2");
  EXPECT_EQ(ctx.package.identifier, "com.vorn.todo");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vorn Do");
  EXPECT_EQ(w.width, 450);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.min_width, 420);
  EXPECT_TRUE(w.overlay_title_bar);
  EXPECT_TRUE(w.hidden_title);
  EXPECT_TRUE(w.zoom_hotkeys);
  EXPECT_FALSE(w.incognito);
  EXPECT_TRUE(w.javascript);
  EXPECT_EQ(w.background, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(ctx.deep_link_schemes, std::vector<std::string>{"vorndo"});
}

TEST(Context, MalformedConfigurationFails) {
  EXPECT_THROW(parse_context("{"), std::runtime_error);
  // This text is valid JSON but lacks the needed fields. Both failures must surface as
  // std::runtime_error or a type derived from it.
  EXPECT_THROW(parse_context(R"({"package": {}})"), std::runtime_error);
}

TEST(ContextThread, BuildsOnAnEightMebibyteStack) {
  // Written by the builder on its own thread through the captured reference, and read once the
  // call has handed back its result.
  std::size_t seen_stack = 0;
  auto result = build_context_on_thread(
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &seen_stack);
        pthread_attr_destroy(&attr);
        return build_context();
      },
      k_context_thread_stack);
  ASSERT_TRUE(result.context.has_value());
  EXPECT_EQ(seen_stack, 8u * 1024u * 1024u);
}

TEST(ContextThread, FailingBuildGivesTheStartupError) {
  auto result = build_context_on_thread([]() -> app_context { throw std::runtime_error("boom"); },
                                        k_context_thread_stack);
  EXPECT_FALSE(result.context.has_value());
  EXPECT_EQ(result.error, "the generated context failed during its creation");
  EXPECT_EQ(k_startup_failure_status, 101);
}

TEST(ContextThread, ThreadThatCannotStartGivesTheStackError) {
  // A stack size below the minimum makes the thread impossible to create.
  auto result = build_context_on_thread(build_context, 1);
  EXPECT_FALSE(result.context.has_value());
  // Only the start is compared, which leaves the rest of the message free to vary.
  EXPECT_TRUE(result.error.starts_with("unable to create thread with 8MiB stack"));
}

}  // namespace
}  // namespace vorn
