#include "kit/try_command.h"
namespace sl::kit { int runTry(const ParsedArgs&, Output& o) { o.err += "pending\n"; return 1; } }
