#pragma once

// Machines without a sound card make alsa-lib print an error on every MIDI port
// listing, that is every second; this turns those messages off for the process.
void silenceAlsaErrors();
