// A dark look for desktops that give Qt none: Qt's Fusion style in dark colours, for the whole
// program, chosen at start with --dark.
#pragma once

#include <QPalette>

QPalette DarkPalette();
void UseDarkLook();
