// The standard streams as the program starts with them.
#pragma once

namespace fw {

// Opens /dev/null on each of the standard descriptors (0, 1, 2) that the program was started
// without (`Updater <&- >&-`). Otherwise the next descriptor the program opens (its signal
// pipe, a device) would take the free number, and what is meant for the stream would go
// there: lines of text to a device, a signal pipe read as typed input. Call it first thing,
// before anything else opens a descriptor. false when /dev/null cannot be opened.
bool OpenClosedStandardStreams();

}  // namespace fw
