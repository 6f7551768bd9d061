#include "config/rules.h"
