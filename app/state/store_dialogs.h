#pragma once

// The store's dialogs in the user interface: a purchase is confirmed in an
// alert with "Cancel" and "Buy" (button 0 and 1, so the driver and
// `--script`'s "alert-button 1" buy), and the store side's error alerts are
// os/ui alerts. ZuTCommonParts installs them at its store set-up when an
// application (window) exists; without one, purchases are answered by a
// scripted outcome or the store's setting, and alerts go to the log.

void installStoreDialogs();
