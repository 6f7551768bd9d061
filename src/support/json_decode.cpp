#include "support/json_decode.h"
