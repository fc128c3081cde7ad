#pragma once

// Must run before the application object exists. Chromium refuses to run as root with its
// sandbox on, so the sandbox is turned off for root unless the environment already decides.
void prepareWebEngineEnvironment();
