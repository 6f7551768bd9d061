#include "support/json_reader.h"
