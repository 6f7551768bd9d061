#include "support/option_parser.h"
