#include "core/budget.h"
#include "core/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace tvx::core {
namespace {

class BudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetSettingsStore();
        ResetResourceLimits();
    }
    void TearDown() override
    {
        SetBudgetObserver({});
        ResetResourceLimits();
    }
};

TEST_F(BudgetTest, ClaimsAddUpAndARefusalComesBeforeAnythingIsClaimed)
{
    SetResourceLimits({1000, 4000});
    const auto base = CurrentBudgetCounters().claimed;
    ASSERT_EQ(base, 0u) << "a claim outlived its test";
    std::vector<BudgetCheck> checks;
    SetBudgetObserver([&](const BudgetCheck& check) { checks.push_back(check); });

    MemoryClaim first(3000);
    EXPECT_THROW(MemoryClaim(1001), ImageTooLarge);
    EXPECT_EQ(CurrentBudgetCounters().claimed, 3000u);
    EXPECT_THROW(MemoryClaim copy = first, ImageTooLarge); // a copy holds its own memory
    MemoryClaim second(1000);
    second.resize(500);
    MemoryClaim moved = std::move(second);
    EXPECT_EQ(CurrentBudgetCounters().claimed, 3500u);
    EXPECT_EQ(CurrentBudgetCounters().peak, 4000u);

    // Pictures: the pixel limit, and the memory they would take beside what is claimed.
    EXPECT_NO_THROW(CheckPicture(25, 5));              // 125 pixels, 500 bytes: just fits beside 3500
    EXPECT_THROW(CheckPicture(25, 20), ImageTooLarge); // 500 pixels, 2000 bytes: within the pixel limit only
    checks.clear();
    EXPECT_THROW(CheckPicture(40, 26), ImageTooLarge); // 1040 pixels
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].kind, BudgetCheck::Kind::Pixels);
    EXPECT_EQ(checks[0].amount, 1040u);
    EXPECT_TRUE(checks[0].refused);
    EXPECT_THROW(CheckPicture(std::uint64_t(1) << 33, 0), ImageTooLarge); // a side no format has
    EXPECT_THROW(CheckMemory(501), ImageTooLarge);
    EXPECT_NO_THROW(CheckMemory(500));
    EXPECT_EQ(CurrentBudgetCounters().claimed, 3500u); // checks claim nothing
}

TEST_F(BudgetTest, DefaultsSettingsAndTheMessage)
{
    EXPECT_EQ(CurrentResourceLimits().maxPixels, std::uint64_t(128) << 20);
    EXPECT_EQ(CurrentResourceLimits().maxBytes, std::uint64_t(1) << 30);
    EXPECT_STREQ(ImageTooLarge().what(), "Image too large");

    SetInteger("MaxPixels", 5000);
    SetInteger("MaxMemory", 3); // MiB
    ResetResourceLimits();
    EXPECT_EQ(CurrentResourceLimits().maxPixels, 5000u);
    EXPECT_EQ(CurrentResourceLimits().maxBytes, std::uint64_t(3) << 20);
    SetInteger("MaxMemory", -1); // nonsense keeps the default
    ResetResourceLimits();
    EXPECT_EQ(CurrentResourceLimits().maxBytes, std::uint64_t(1) << 30);
}

} // namespace
} // namespace tvx::core
