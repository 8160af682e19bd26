// How long a test waits for a window to be shown or to come to the front: long enough for a
// window manager on a machine busy with every other test, since the wait ends as soon as it is.
#pragma once

inline constexpr int kWindowWaitMs = 30000;
