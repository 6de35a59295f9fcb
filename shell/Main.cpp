#include "shell/MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ObrixUtilApplication();
}

// JUCE cannot open a window without an X display and would fail obscurely.
bool displayAvailable()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display != nullptr && *display != 0) || (wayland != nullptr && *wayland != 0);
}
}

int main(int argc, char* argv[])
{
    if (! displayAvailable())
    {
        std::fprintf(stderr, "ObrixUtil needs a display: set DISPLAY, or run it as `xvfb-run -a %s`.\n", argv[0]);
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**) argv);
}
