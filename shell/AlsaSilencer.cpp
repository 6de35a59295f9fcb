/*
 * Installs an error handler that ignores every alsa-lib message, for the whole process.
 */
#include "shell/AlsaSilencer.h"

#include <alsa/asoundlib.h>

namespace
{
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}

void silenceAlsaErrors()
{
    snd_lib_error_set_handler(ignoreAlsaError);
}
