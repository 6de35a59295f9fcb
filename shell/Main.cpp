#include "shell/MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const char* invokedAs = "ObrixUtil";

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ObrixUtilApplication(invokedAs);
}

// JUCE draws through X alone, and without DISPLAY it quietly tries :0, whatever
// WAYLAND_DISPLAY says; whether the named display answers is asked once JUCE is up.
bool displayNamed()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}
}

int main(int argc, char* argv[])
{
    if (! displayNamed())
    {
        std::fprintf(stderr, "ObrixUtil needs a display: set DISPLAY, or run it as `xvfb-run -a %s`.\n", argv[0]);
        return 1;
    }

    invokedAs = argv[0];
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**) argv);
}
