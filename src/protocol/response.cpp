#include "protocol/response.h"
