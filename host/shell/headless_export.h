#pragma once

#include <string>
#include <vector>

// `tova --export IN... --to FORMAT [--out PATH]`: converts each file with the page's own
// export functions in a web view that is never shown (Qt's offscreen platform), one fresh
// page per file, in a profile of its own that keeps nothing on disk. It never contacts a
// running instance. Prints "<in> -> <out>" for every file written and "<in>: <error>" for
// every other one; returns the process's exit status (0 only when every file was written).
int runHeadlessExport(int argc, char** argv, const std::vector<std::string>& args);
