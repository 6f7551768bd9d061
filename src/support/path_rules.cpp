#include "support/path_rules.h"
