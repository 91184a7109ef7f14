// Process-wide signal setting the program needs on POSIX systems.
#pragma once

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, like
// any other failed write, instead of ending the process with SIGXFSZ.
void IgnoreFileSizeSignal();
