// The host process registers the common controls (the tooltip class among them) before it opens
// any dialog of the add-in; the tests do the same.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

class CommonControls : public ::testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
        ASSERT_TRUE(::InitCommonControlsEx(&init));
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new CommonControls);

}  // namespace
