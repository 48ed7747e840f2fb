// Seam: the declaration only; making the streams safe is the system's (posix/).
#pragma once

namespace tarvuno::app {

// Makes the shell's own standard streams safe before anything else starts: a closed stream is
// opened on the null device, so no pipe or file opened later can take its place and receive the
// shell's diagnostics, and writing to a stream nobody reads any more fails instead of ending the
// process.
void secure_standard_streams();

}  // namespace tarvuno::app
