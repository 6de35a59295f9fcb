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

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != 0;
}

// A Wayland session that exports no DISPLAY may still serve X on JUCE's default display,
// so WAYLAND_DISPLAY alone is reason enough to try; whether a display answers is asked
// once JUCE is up.
bool displayAvailable()
{
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}
}

int main(int argc, char* argv[])
{
    if (! displayAvailable())
    {
        std::fprintf(stderr, "ObrixUtil needs a display: set DISPLAY, or run it as `xvfb-run -a %s`.\n", argv[0]);
        return 1;
    }

    invokedAs = argv[0];
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**) argv);
}
