// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimAccessibility.h"

#include "backends/sim/SimApplication.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace parlivox::sim {
namespace {

namespace attr = platform::AXAttribute;
using Target = SimAccessibility::Target;

class SimAccessibilityTest : public ::testing::Test {
protected:
    SimAccessibilityTest() {
        apps.emplace(1001, std::make_unique<SimApplication>("Editor", 1001));
        apps.emplace(1002, std::make_unique<SimApplication>("Notes", 1002));
        editor().setText("cafe\u0301 au lait");
        editor().select(2, 3);
    }

    SimApplication& editor() { return *apps.at(1001); }
    SimApplication& notes() { return *apps.at(1002); }

    static platform::AccessibilityElementRef element(const platform::AttributeResult& result) {
        if (result.error != 0 || !result.value) return nullptr;
        auto* found = std::get_if<platform::AccessibilityElementRef>(&*result.value);
        return found ? *found : nullptr;
    }

    std::map<std::int32_t, std::unique_ptr<SimApplication>> apps;
    std::int32_t frontmostPid = 1001;
    SimAccessibility accessibility{[this](std::int32_t pid) -> SimApplication* {
                                       auto found = apps.find(pid);
                                       return found == apps.end() ? nullptr : found->second.get();
                                   },
                                   [this]() -> SimApplication* {
                                       auto found = apps.find(frontmostPid);
                                       return found == apps.end() ? nullptr : found->second.get();
                                   }};
};

TEST_F(SimAccessibilityTest, FieldAnswersFromTheApplicationsLiveState) {
    auto field = element(accessibility.applicationElement(1001)->copyAttributeValue(attr::focusedUIElement));
    ASSERT_NE(field, nullptr);

    EXPECT_EQ(field->copyAttributeValue(attr::role).value, platform::AccessibilityValue(std::string("AXTextField")));
    EXPECT_EQ(field->copyAttributeValue(attr::value).value,
              platform::AccessibilityValue(std::string("cafe\u0301 au lait")));
    EXPECT_EQ(field->copyAttributeValue(attr::selectedText).value,
              platform::AccessibilityValue(std::string("fe\u0301 ")));
    auto range = field->copyAttributeValue(attr::selectedTextRange);
    ASSERT_TRUE(range.value.has_value());
    const auto* textRange = std::get_if<platform::TextRange>(&*range.value);
    ASSERT_NE(textRange, nullptr);
    EXPECT_EQ(textRange->location, 2);
    EXPECT_EQ(textRange->length, 3);

    // The element follows the application: no stale copy of the text.
    editor().setText("new");
    EXPECT_EQ(field->copyAttributeValue(attr::value).value, platform::AccessibilityValue(std::string("new")));
    EXPECT_EQ(field->copyAttributeValue(attr::selectedText).value, platform::AccessibilityValue(std::string()));
}

TEST_F(SimAccessibilityTest, UnknownAttributeIsUnsupported) {
    auto field = element(accessibility.applicationElement(1001)->copyAttributeValue(attr::focusedUIElement));
    ASSERT_NE(field, nullptr);

    auto result = field->copyAttributeValue("AXNumberOfCharacters");
    EXPECT_EQ(result.error, platform::AXError::attributeUnsupported);
    EXPECT_FALSE(result.value.has_value());
}

TEST_F(SimAccessibilityTest, InaccessibleOrMissingApplicationCannotComplete) {
    editor().setAccessible(false);
    EXPECT_EQ(accessibility.applicationElement(1001)->copyAttributeValue(attr::focusedUIElement).error,
              platform::AXError::cannotComplete);
    EXPECT_EQ(accessibility.applicationElement(4242)->copyAttributeValue(attr::focusedUIElement).error,
              platform::AXError::cannotComplete);
    EXPECT_EQ(accessibility.systemWideElement()->copyAttributeValue(attr::focusedUIElement).error,
              platform::AXError::cannotComplete);
}

TEST_F(SimAccessibilityTest, SystemWideFocusIsTheFrontmostApplicationsField) {
    notes().setText("notes");
    notes().select(0, 5);
    frontmostPid = 1002;

    auto field = element(accessibility.systemWideElement()->copyAttributeValue(attr::focusedUIElement));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->copyAttributeValue(attr::selectedText).value, platform::AccessibilityValue(std::string("notes")));
    EXPECT_EQ(accessibility.requestCount(Target::systemWideField, attr::selectedText), 1u);

    frontmostPid = 0;
    EXPECT_EQ(accessibility.systemWideElement()->copyAttributeValue(attr::focusedUIElement).error,
              platform::AXError::noValue);
}

TEST_F(SimAccessibilityTest, OverridesApplyToTheirTargetOnly) {
    accessibility.failAttribute(Target::applicationField, attr::selectedText, -25205);
    accessibility.answerRange(Target::applicationField, {7, -1});

    auto appField = element(accessibility.applicationElement(1001)->copyAttributeValue(attr::focusedUIElement));
    auto wideField = element(accessibility.systemWideElement()->copyAttributeValue(attr::focusedUIElement));
    ASSERT_NE(appField, nullptr);
    ASSERT_NE(wideField, nullptr);

    EXPECT_EQ(appField->copyAttributeValue(attr::selectedText).error, -25205);
    auto range = appField->copyAttributeValue(attr::selectedTextRange);
    ASSERT_TRUE(range.value.has_value());
    EXPECT_EQ(std::get<platform::TextRange>(*range.value).location, 7);
    EXPECT_EQ(std::get<platform::TextRange>(*range.value).length, -1);
    EXPECT_EQ(wideField->copyAttributeValue(attr::selectedText).value,
              platform::AccessibilityValue(std::string("fe\u0301 ")));

    accessibility.clearOverrides();
    EXPECT_EQ(appField->copyAttributeValue(attr::selectedText).error, 0);
}

TEST_F(SimAccessibilityTest, UntrustedProcessIsRefusedAndPromptsAreCounted) {
    EXPECT_TRUE(accessibility.isProcessTrusted());
    accessibility.setTrusted(false);
    int asked = 0;
    accessibility.setOnPrompt([&] {
        ++asked;
        accessibility.setTrusted(true);
    });

    EXPECT_EQ(accessibility.applicationElement(1001)->copyAttributeValue(attr::focusedUIElement).error,
              SimAccessibility::apiDisabledError);
    EXPECT_FALSE(accessibility.isProcessTrustedWithPrompt(false));
    EXPECT_EQ(accessibility.promptCount(), 0u);
    // The user grants from the prompt; the call that asked still answers what held when it asked.
    EXPECT_FALSE(accessibility.isProcessTrustedWithPrompt(true));
    EXPECT_EQ(accessibility.promptCount(), 1u);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(accessibility.isProcessTrusted());
    EXPECT_TRUE(accessibility.isProcessTrustedWithPrompt(true));
    EXPECT_EQ(accessibility.promptCount(), 1u);  // no prompt once trusted
}

TEST_F(SimAccessibilityTest, RequestsAreRecordedInOrder) {
    auto app = accessibility.applicationElement(1001);
    auto field = element(app->copyAttributeValue(attr::focusedUIElement));
    ASSERT_NE(field, nullptr);
    field->copyAttributeValue(attr::role);

    EXPECT_EQ(accessibility.requests(),
              (std::vector<SimAccessibility::Request>{{Target::application, attr::focusedUIElement},
                                                      {Target::applicationField, attr::role}}));
    accessibility.clearRequests();
    EXPECT_TRUE(accessibility.requests().empty());
}

}  // namespace
}  // namespace parlivox::sim
