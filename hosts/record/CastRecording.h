// An asciicast (version 2) recording of a run: the bytes the terminal host would send to show
// it, in true-colour mode, each frame that changes something an output event stamped with the
// run's clock. It plays in asciinema and in the web players of that format.
#pragma once

#include "toolkit/machine/MachineHost.h"

#include <cstdint>
#include <string>

// Creates (or replaces) the recording at `path` and writes its header. False with a message
// when it cannot be written.
bool CastRecordingStart(const std::string& path, std::string& error);

// What the display shows from `micros` on (the run's clock). Calls come in time order.
void CastRecordingFrame(const DisplayState& display, int64_t micros);

// Ends the recording at `endMicros` and closes it. False with a message when anything could not
// be written; the unfinished file is then removed.
bool CastRecordingFinish(int64_t endMicros, std::string& error);
