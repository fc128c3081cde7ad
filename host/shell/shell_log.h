#pragma once

#include <QLoggingCategory>

// Window, focus and launch events; enable with QT_LOGGING_RULES="tova.shell.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcShell)
