// The set-up that every program of the suite makes before anything else,
// with or without a screen: the locale, the standard streams, the signals
// that concern files.
#pragma once

namespace console {

// The user's locale for the character set and the time, with a decimal point
// for numbers whatever the locale; the time zone read; a closed standard
// stream (0, 1, 2) given /dev/null, so that no file opened later takes its
// number; SIGXFSZ ignored, so that a write past a file size limit (ulimit -f)
// fails with EFBIG, which is reported, instead of ending the run unsaid.
void SetUpProcess();

}  // namespace console
