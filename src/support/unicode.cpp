#include "support/unicode.h"
