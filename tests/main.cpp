#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/AlsaSilencer.h"

#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Listing the tests needs neither JUCE nor a display.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();

    silenceAlsaErrors();

    // Without an application factory JUCE installs no X11 error handler, and the
    // first harmless error from a bare Xvfb would end the process.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
