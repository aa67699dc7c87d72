#pragma once
// Accessibility interfaces of our own where Qt's tell a screen reader less
// than the window shows.

namespace chanspect {

// Once, before the first window: the passport form is a window (not a client
// area), and a tab list with an accessible name is called by it rather than
// by its current tab.
void InstallAccessibleFactory();

}  // namespace chanspect
