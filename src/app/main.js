// Page entry. The dependency libraries are loaded before this script; without the
// editor library the start-up guard explains the failure and nothing is wired.
import { startPage } from './shell/app.js';
import { showStartupFatal, vendorReady } from './shell/startup-guard.js';

if (vendorReady(window.TovaVendor)) startPage(window, window.TovaVendor);
else showStartupFatal(document);
