// What screen readers are told of the controls that paint themselves: the flat button and the
// check control speak as a push button, a check box or a radio button, with their caption as the
// name and their hint as the description; a page of a page control speaks as a page named by its
// tab; and a menu's command gives its hint as its description.
#pragma once

// Registers the controls' accessible objects with Qt once per program; every such control calls it
// when it is made, so no start-up code has to.
void InstallAccessibleControls();
