// Page entry. The dependency libraries are loaded before this script; without the
// editor library the start-up guard explains the failure and nothing is wired.
import { startPage } from './shell/app.js';
import { showStartupFatal, vendorReady } from './shell/startup-guard.js';

// Start-up mark for the benchmark and the developer console: the page's own script begins.
window.performance.mark('tova:page-script');
if (vendorReady(window.TovaVendor)) startPage(window, window.TovaVendor);
else showStartupFatal(document);
