// Timer and PropMotion run by the interpreter on a page compiled from
// scenario text: the objects they make and the fields they set, and a
// PropMotion without a property id.
#include <gtest/gtest.h>

#include <string>

#include "components/opal_prop_motion.h"
#include "components/opal_timer.h"
#include "scenario_host.h"

namespace opal {
namespace {

class TimingCommand : public ::testing::Test, public testing::TScenarioHost {
 protected:
  void Run(const std::string& utf8) {
    Page("main.osb", utf8);
    Start("main.osb");
    Frames(1);
  }
};

TEST_F(TimingCommand, TimerAndPropMotionMakeTheirObjects) {
  Run("+BoxNew PR_NAME: \"b\" ; PR_WIDTH: 10 ; PR_HEIGHT: 10\n"
      "+Timer PR_NAME: \"t\" ; PR_DELAY: 250 ; PR_ONNOTIFY: \"tick.osb\" ; PR_AUTOSCRAP: 1\n"
      "+PropMotion \"m\" ; target: \"b\" ; prop: PR_TOP ; value: 12.5 ; time: 300 ; curve: 2 ; paused: TRUE\n"
      "+PropMotion \"plain\" ; target: \"b\" ; prop: PR_LEFT\n"
      "+PropMotion \"bad\" ; target: \"b\" ; prop: nothing ; value: 1\n"
      "Wait 1000\n");
  auto* timer = dynamic_cast<TOpalTimer*>(Stage.FindObject("t"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Delay(), 250);
  EXPECT_EQ(timer->OnNotify(), "tick.osb");
  EXPECT_TRUE(GetPropValue(*timer, PR_AUTOSCRAP).Flag);

  auto* m = dynamic_cast<TOpalPropMotion*>(Stage.FindObject("m"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->TargetName(), "b");
  EXPECT_EQ(m->PropId(), PR_TOP);
  EXPECT_EQ(m->EndValue(), 12.5L);
  EXPECT_EQ(m->Time(), 300);
  EXPECT_EQ(m->Curve(), 2);
  EXPECT_TRUE(m->Paused());
  // Expressions that are absent leave the defaults.
  auto* plain = dynamic_cast<TOpalPropMotion*>(Stage.FindObject("plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->EndValue(), 0);
  EXPECT_EQ(plain->Time(), 0);
  EXPECT_FALSE(plain->Paused());
  // No property id: the command fails after making the object, which
  // moves nothing and went at its first update.
  EXPECT_EQ(Stage.FindObject("bad"), nullptr);
  EXPECT_EQ(Stage.Objects().size(), 4u);
}

}  // namespace
}  // namespace opal
