#include "shell/GUI.h"
#include "shell/MainWindow.h"
#include "tests/sim/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MainWindow, ShowsTheGUICentredAndFixedInSize)
{
    ObrixUtilApplication::MainWindow window("ObrixUtil");

    EXPECT_EQ(window.getName(), "ObrixUtil");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    EXPECT_FALSE(window.isResizable());
    ASSERT_NE(dynamic_cast<GUI*>(window.getContentComponent()), nullptr);
    EXPECT_EQ(window.getContentComponent()->getBounds(), juce::Rectangle<int>(0, 0, 600, 376));
    EXPECT_EQ(window.getBackgroundColour(), juce::Colours::lightgrey);
    EXPECT_EQ(window.getDesktopWindowStyleFlags() & (juce::ComponentPeer::windowHasMinimiseButton
                                                     | juce::ComponentPeer::windowHasMaximiseButton
                                                     | juce::ComponentPeer::windowHasCloseButton
                                                     | juce::ComponentPeer::windowIsResizable),
              juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton
                  | juce::ComponentPeer::windowHasCloseButton);

    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds())->userArea;
    EXPECT_NEAR(window.getBounds().getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR(window.getBounds().getCentreY(), screen.getCentreY(), 1);
}

// Quitting ends the message loop for good, so this runs in a process of its own,
// which ends at once, JUCE's threads still running, without static destructors.
TEST(MainWindowDeathTest, EveryQuitRequestIsIgnoredWhileAnUpdateRunsAndHonouredAfter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ObrixUtilApplication app;
            app.initialise("--ignored");
            auto* gui = dynamic_cast<GUI*>(app.mainWindow->getContentComponent());
            auto* messages = juce::MessageManager::getInstance();

            gui->updateInProgress = true;
            app.mainWindow->closeButtonPressed();
            app.systemRequestedQuit();
            app.perform(juce::ApplicationCommandTarget::InvocationInfo(juce::StandardApplicationCommandIDs::quit));
            sim::pump(200);
            if (messages->hasStopMessageBeenSent() || app.mainWindow == nullptr)
                std::_Exit(3);

            gui->updateInProgress = false;
            app.mainWindow->closeButtonPressed();
            if (! messages->hasStopMessageBeenSent())
                std::_Exit(4);
            app.shutdown();
            std::_Exit(app.mainWindow == nullptr ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MainWindow, AQuitWithoutWindowOrContentIsHonoured)
{
    EXPECT_TRUE(ObrixUtilApplication::mayQuit(nullptr));
    juce::Component notTheGUI;
    EXPECT_TRUE(ObrixUtilApplication::mayQuit(&notTheGUI));
}
